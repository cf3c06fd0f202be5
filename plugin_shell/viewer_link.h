// The plug-in's end of the command link with the viewer. The viewer starts a plug-in with
// "<viewer identity>|<data path>"; while it runs, the viewer hands it a new data path as the
// clipboard text "@<name>|<identity>|<path>" (or "close" in place of the path), which the
// plug-in's timer polls; the plug-in sends its commands as "@volmira|<identity>|<commands>".
// The clipboard is the session's (platform/clipboard.h), shared with every program: a text
// for another program is left alone, a text for this one is removed only while it is still
// the one read, and sending replaces the text alone, so the sequencer's records stay.
#pragma once

#include <string>

namespace platform {
class Window;
}

namespace volmira::plugin {

// How the fields of an addressed text are cut: keeping empty fields (SplitTokens) or
// skipping them (TokenizeTextFields, where an empty identity or path leaves too few fields).
enum class FieldCutting { KeepEmpty, SkipEmpty };

enum class ViewerCommand {
  None,     // nothing for this plug-in (or a text too short to act on, consumed)
  NewData,  // the identity and data path were replaced: load the new data
  Close,    // the viewer asks the plug-in to close
  BadPath,  // the identity was taken, the path names a FIFO or a device: it was refused
};

class ViewerLink {
 public:
  // The dialog owns both texts.
  ViewerLink(std::string& viewerId, std::string& dataPath) : id_(viewerId), path_(dataPath) {}

  // From the command line; an empty path falls back to [config] DataPath, and a path that
  // names nothing ends empty.
  void ParseCommandLine(const std::string& commandLine);
  // Looks at the clipboard once. A new path is taken as it stands unless it names a FIFO or a
  // device (BadPath, the path in `refusedPath`).
  ViewerCommand PollViewerCommand(FieldCutting cutting, std::string* refusedPath = nullptr);
  // "@volmira|<identity>|<commandText>", only while a window titled "volmira" is registered
  // and no text for this program waits on the clipboard; otherwise the text is dropped. True
  // when it was placed.
  bool SendViewerCommand(const std::string& commandText) const;
  // The data path with its extension replaced ("" drops it).
  std::string DataFilePath(const std::string& extension) const;

  const std::string& viewerId() const { return id_; }
  const std::string& dataPath() const { return path_; }

 private:
  std::string& id_;
  std::string& path_;
};

// Raises the dialog above the other windows and activates it (a minimised one is restored).
void BringDialogToFront(platform::Window& dialog);

}  // namespace volmira::plugin
