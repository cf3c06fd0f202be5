#include "plugin_shell/viewer_link.h"

#include <vector>

#include "controls/clipboard_text.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/window_finder.h"
#include "platform/files.h"
#include "platform/window.h"
#include "plugin_shell/plugin_helpers.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {
namespace {

constexpr size_t kIdLength = 8;
constexpr const char* kCloseWord = "close";

bool NamesASpecialFile(const std::string& path) {
  return platform::PathExists(path) && !platform::IsRegularFile(path) && !platform::IsFolder(path);
}

}  // namespace

void ViewerLink::ParseCommandLine(const std::string& commandLine) {
  if (commandLine.size() > kIdLength) id_ = commandLine.substr(0, kIdLength);
  if (commandLine.size() > kIdLength + 1) path_ = commandLine.substr(kIdLength + 1);
  if (path_.empty()) path_ = LoadProfileText("config", "DataPath", "");
  // Only a regular file is data: a FIFO or a device named like one is no hand-over.
  if (!platform::IsRegularFile(path_)) path_.clear();
}

ViewerCommand ViewerLink::PollViewerCommand(FieldCutting cutting, std::string* refusedPath) {
  const std::string text = GetClipboardText();
  std::vector<std::string> fields;
  const int count = cutting == FieldCutting::KeepEmpty ? SplitTokens(text, "|", fields, 3)
                                                       : TokenizeTextFields(text, "|", fields, 3);
  // The whole first field names the addressee: "@sorvelX" is not for sorvel.
  if (text.empty() || fields[0] != "@" + ProgramName) return ViewerCommand::None;
  // Only this text goes: a newer one, or a sequencer's records, stay for their readers.
  if (!DiscardClipboardText(text)) return ViewerCommand::None;
  if (count < 3) return ViewerCommand::None;
  id_ = fields[1];
  if (fields[2] == kCloseWord) return ViewerCommand::Close;
  // A FIFO or a device named like data would hold or flood a program's load: refused here.
  // Anything else is taken as it stands, and the program's load says in its own way that a
  // path names no data.
  if (NamesASpecialFile(fields[2])) {
    if (refusedPath) *refusedPath = fields[2];
    return ViewerCommand::BadPath;
  }
  path_ = fields[2];
  return ViewerCommand::NewData;
}

bool ViewerLink::SendViewerCommand(const std::string& commandText) const {
  if (!FindTitledWindow("volmira")) return false;
  // A text the viewer left for this program (a hand-over that came while a step ran) is taken
  // at the next tick; the command, about the data set it replaces, is not sent over it.
  return ReplaceClipboardTextUnlessFor(FormatText("@volmira|%s|%s", id_.c_str(), commandText.c_str()),
                                       ProgramName);
}

std::string ViewerLink::DataFilePath(const std::string& extension) const {
  const std::string base = GetPathWithoutExt(path_);
  return extension.empty() ? base : base + "." + extension;
}

void BringDialogToFront(platform::Window& dialog) {
  if (dialog.IsIconic()) dialog.ShowWindow(platform::kSwRestore);
  dialog.SetWindowPos(platform::ZOrder::Top, 0, 0, 0, 0,
                      platform::kSwpNoMove | platform::kSwpNoSize);
  dialog.SetForegroundWindow();
}

}  // namespace volmira::plugin
