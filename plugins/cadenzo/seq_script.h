// Sequence scripts: "*.seq" text files in the sequencer's program folder, one command a line,
// "<command>" or "<command>,<parameters>". Lines that are empty, begin with "//" or with a
// blank are comments. The command is lower-cased (the viewer lower-cases the pieces of its
// verbs that it needs); the parameters keep their letters, so paths and message texts survive.
#pragma once

#include <string>
#include <vector>

namespace volmira::cadenzo {

inline constexpr int kMaxSeqRows = 3072;
inline constexpr int kSeqColumns = 3;  // number, command, parameters

// The rows of one script, three cells a row as the list shows them.
struct ScriptTable {
  std::vector<std::string> cells = std::vector<std::string>(size_t(kMaxSeqRows) * kSeqColumns);
  int rowCount = 0;
  const std::string& Command(int row) const { return cells[size_t(row) * kSeqColumns + 1]; }
  const std::string& Parameters(int row) const { return cells[size_t(row) * kSeqColumns + 2]; }
};

// What reading a script's lines found besides its rows.
struct ScriptCheck {
  std::string missing;  // "Missing : <path>\n" for every "read data" path that is not there
  int leftOut = 0;      // accepted lines beyond the table's rows
};

// A "read data" path as both ends of the link take it: one not beginning with "/" lies in the
// viewer's program folder, two folders above the sequencer's.
std::string ResolveScriptDataPath(const std::string& path, const std::string& programFolder);

// Fills the table from a script's lines.
ScriptCheck ParseScriptLines(const std::vector<std::string>& lines,
                             const std::string& programFolder, ScriptTable& table);

// The lines of a script file (UTF-8, else CP932); none when it cannot be read.
std::vector<std::string> ReadScriptLines(const std::string& path);

// Writes "sample.seq" into the folder when it holds no script; the script names, in
// directory order.
std::vector<std::string> PrepareScriptList(const std::string& folder);
std::vector<std::string> ListScripts(const std::string& folder);

// The delay of a "wait" row in 100 ms ticks: the parameters' leading number times 10.
int WaitTicks(const std::string& parameters);

}  // namespace volmira::cadenzo
