/*
 * Turns sequence script files into numbered table rows and converts the delays of wait rows.
 * ReadScriptLines supplies the lines; ParseScriptLines first checks their data paths, then fills
 * the caller's table in a second pass. No state is kept between calls.
 */
#include "plugins/cadenzo/seq_script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>

#include "controls/folders.h"
#include "controls/paths.h"
#include "controls/text_files.h"
#include "plugin_shell/plugin_helpers.h"

namespace volmira::cadenzo {
namespace {

std::string Lower(std::string text) {
  // Going through unsigned char keeps bytes from 128 up from reaching tolower as negative values,
  // which is undefined.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsComment(const std::string& line) {
  // A tab is not a blank here, so a line led by one becomes a row.
  return line.empty() || line[0] == ' ' || line.rfind("//", 0) == 0;
}

}  // namespace

std::string ResolveScriptDataPath(const std::string& path, const std::string& programFolder) {
  if (!path.empty() && path[0] == '/') return path;
  // With "/v/plug-in/cadenzo" as program folder, "Scan.raw" becomes "/v/Scan.raw".
  return JoinPath(GetPathFolder(GetPathFolder(programFolder)), path);
}

ScriptCheck ParseScriptLines(const std::vector<std::string>& lines,
                             const std::string& programFolder, ScriptTable& table) {
  ScriptCheck check;
  // Cells are not cleared, so texts of an earlier script may remain beyond rowCount.
  table.rowCount = 0;
  std::vector<std::string> fields;
  for (const std::string& line : lines) {
    // Every line is looked at, even one a later pass skips for a leading blank.
    plugin::TokenizeTextFields(line, ",", fields, 16);
    if (Lower(fields[0]) == "read data" && !fields[1].empty() &&
        !FileExists(ResolveScriptDataPath(fields[1], programFolder)))
      check.missing += "Missing : " + fields[1] + "\n";
  }
  for (const std::string& line : lines) {
    if (IsComment(line)) continue;
    // Tested after the comments and without leaving the loop, so leftOut counts every command that
    // found no room.
    if (table.rowCount == kMaxSeqRows) {
      ++check.leftOut;
      continue;
    }
    const size_t comma = line.find(',');
    std::string* row = &table.cells[size_t(table.rowCount) * kSeqColumns];
    row[0] = std::to_string(table.rowCount + 1);
    row[1] = Lower(line.substr(0, comma));
    // The npos test matters: npos + 1 wraps to 0 and would repeat a bare verb as its own
    // parameters.
    row[2] = comma == std::string::npos ? "" : line.substr(comma + 1);
    ++table.rowCount;
  }
  return check;
}

std::vector<std::string> ReadScriptLines(const std::string& path) {
  std::optional<LineArray> lines;
  ReadTextLines(path, lines, "");
  return lines ? *lines : std::vector<std::string>{};
}

std::vector<std::string> ListScripts(const std::string& folder) {
  std::optional<LineArray> names;
  ListFolderFiles(folder, names, "*.seq");
  return names ? *names : std::vector<std::string>{};
}

std::vector<std::string> PrepareScriptList(const std::string& folder) {
  if (ListScripts(folder).empty()) {
    WriteTextLines(JoinPath(folder, "sample.seq"),
                   "text,Welcome!,This is a sample script.\nmove,center\naxis,sg\nzoom,3.0,100\n"
                   "axis,co\nzoom,1.0,100\naxis,ax\nzoom,1.5,50",
                   "");
  }
  // Listed again after the write, so a sample that could not be written is not reported.
  return ListScripts(folder);
}

int WaitTicks(const std::string& parameters) {
  const double ticks = std::strtod(parameters.c_str(), nullptr) * 10;
  // Truncated toward zero within an int; no number ("nan") waits not at all.
  if (!(ticks == ticks)) return 0;
  // Clamped before the cast because converting a double outside int's range is undefined.
  return static_cast<int>(std::clamp(ticks, double(INT_MIN), double(INT_MAX)));
}

}  // namespace volmira::cadenzo
