#include "plugin_shell/line_fit.h"

#include <algorithm>

#include "controls/paths.h"
#include "controls/ui_fonts.h"
#include "platform/font.h"

namespace volmira::plugin {
namespace {

platform::Font OwnFont(const CSta& label) {
  platform::Font font;
  CreateScaledFont(font, label.fontHeight, label.fontWidthPercent, label.faceName, label.bold);
  return font;
}

}  // namespace

void NarrowWhenTooWide(CSta& label) {
  // The label narrows from the width given as a share of the height: the face's own share,
  // rounded up so that the first try is not already narrower than the face.
  const platform::Font font = OwnFont(label);
  const int cell = std::max(1, font.CellHeight());
  label.fitWidthPercent = std::max(1, (font.AverageCharWidth() * 100 + cell - 1) / cell);
  label.font.Delete();
  label.Draw();
}

bool FitsOnLine(const CSta& label, const std::string& text) {
  const int room = label.GetClientRect().Width() - 2;  // the label's inner margins
  return OwnFont(label).MeasureText(text).cx <= room;
}

void ShowFolderOnTwoLines(CSta& upper, CSta& lower, const std::string& folder) {
  if (FitsOnLine(lower, folder)) {
    upper.SetText("");
    lower.SetText(folder);
  } else {
    upper.SetText(GetPathFolder(folder));
    lower.SetText(GetPathFileName(folder, true));
  }
}

void ShowFolderOnOneLine(CSta& line, const std::string& folder) {
  if (FitsOnLine(line, folder)) return line.SetText(folder);
  const char* const ellipsis = "\u2026";
  for (size_t cut = folder.find('/', 1); cut != std::string::npos; cut = folder.find('/', cut + 1)) {
    const std::string end = ellipsis + folder.substr(cut);
    if (FitsOnLine(line, end)) return line.SetText(end);
  }
  // Not even the last folder fits: it alone, narrowed by the label.
  line.SetText(std::string(ellipsis) + "/" + GetPathFileName(folder, true));
}

void ShowFolderOnThreeLines(CSta& top, CSta& middle, CSta& bottom, const std::string& folder) {
  const bool fits = FitsOnLine(middle, folder);
  top.SetText(fits ? "" : GetPathFolder(folder));
  middle.SetText(fits ? folder : "");
  bottom.SetText(fits ? "" : GetPathFileName(folder, true));
}

size_t CharacterCount(const std::string& text) {
  return size_t(std::count_if(text.begin(), text.end(),
                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace volmira::plugin
