/*
 * Turns a key code, a list of dropped files or a language flag into a plain value; acting on it is
 * left to the caller. Nothing here keeps state between calls, so the functions can be called in
 * any order. A drop is checked in a fixed order: file count, extension, then whether it is already
 * open.
 */
#include "viewer/main/keys_drops.h"

#include "controls/paths.h"

namespace volmira {

namespace {

struct KeyEntry {
  int key;
  KeyAction action;
};

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkEscape = 0x1B;

// The lookup stops at the first match, so a second entry for the same key would have no effect.
constexpr KeyEntry kKeys[] = {
    {kVkEscape, KeyAction::Swallow},
    {kVkShift, KeyAction::RepeatSliderPopup},
    {kVkControl, KeyAction::RepeatSliderPopup},
    {'A', KeyAction::ViewAxial},
    {'S', KeyAction::ViewSagittal},
    {'D', KeyAction::ViewCoronal},
    {'C', KeyAction::CenterPivot},
    {'E', KeyAction::RotateStepOneWay},
    {'R', KeyAction::RotateStepOtherWay},
    {'F', KeyAction::ToggleBrowser},
};

}  // namespace

KeyAction KeyDownAction(int virtualKey) {
  for (const KeyEntry& e : kKeys)
    if (e.key == virtualKey) return e.action;
  return KeyAction::PassOn;
}

DropDecision DecideDrop(const std::vector<std::string>& files, const std::string& openDataPath,
                        int languageJa) {
  DropDecision d;
  if (files.size() != 1) return d;
  const std::string ext = GetPathExtLower(files[0]);
  // Volume containers are opened through the browser or the file choice, not by dropping.
  if (ext != "raw" && ext != "kdz" && ext != "dcm") {
    d.kind = DropKind::WrongExtension;
    d.message = languageJa
                    ? "ドロップしたファイルの拡張子は raw か kdz か dcm である必要があります."
                    : "The extension of the dropped file must be 'raw', 'kdz' or 'dcm'.";
    return d;
  }
  // An exact string comparison: another spelling of the open file's path counts as a different
  // file and gives Open.
  if (files[0] == openDataPath) return d;
  d.kind = DropKind::Open;
  d.path = files[0];
  return d;
}

std::string ManualFileName(int languageJa, bool plugInManual) {
  if (plugInManual) return languageJa ? "qim_plugin_ja.pdf" : "qim_plugin_en.pdf";
  return languageJa ? "volmira_ja.pdf" : "volmira_en.pdf";
}

}  // namespace volmira
