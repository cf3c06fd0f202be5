// The data browser's folder search over a generated tree of 4,000 folders and 20,000 files
// (in every folder a raw volume with its header, a kdz volume with its header and a text file),
// against a plain recursive directory walk of the same tree in the same run; then the row
// texts of the list found (the headers read, as a fill does).
//
//   data_search_bench [folder, default the temporary folder] [repeats, default 5]
//
// The tree is written into a fresh folder and deleted at the end. Both walks run from the
// page cache (one warm-up walk first).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "tools/testing/bench_timing.h"
#include "viewer/browser/data_search.h"
#include "viewer/data/header_columns.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 40 + 40 x 99 = 4,000 folders (a quick run: 4 + 4 x 9 = 40)
const int kStudies = volmira::bench::Quick() ? 4 : 40, kFoldersPerStudy = volmira::bench::Quick() ? 9 : 99;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int WriteTree(const fs::path& root) {
  const std::string mhd = "ObjectType = Image\r\nNDims = 3\r\nDimSize = 256 256 200\r\n"
                          "ElementType = MET_USHORT\r\nElementSpacing = 0.125 0.125 0.125\r\n"
                          "qimSonicSpeed = 1500\r\nqimWaveLength = 797\r\n";
  int folders = 0;
  for (int s = 0; s < kStudies; ++s) {
    const fs::path study = root / ("study(20260101" + std::to_string(100000 + s) + ")");
    fs::create_directories(study);
    ++folders;
    for (int f = -1; f < kFoldersPerStudy; ++f) {  // -1: the study folder's own files
      const fs::path scan = f < 0 ? study : study / ("scan_" + std::to_string(f));
      if (f >= 0) fs::create_directory(scan), ++folders;
      Write(scan / "volume_797.raw", "r");
      Write(scan / "volume_797.mhd", mhd);
      Write(scan / "volume_756.kdz", "k");
      Write(scan / "volume_756.mhd", mhd);
      Write(scan / "notes.txt", "t");
    }
  }
  return folders;
}

size_t PlainWalk(const fs::path& root) {
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    files += it->is_regular_file();
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : volmira::bench::Quick() ? 1 : 5;
  // The tree lies in a folder of the run's own: a search from the shared folder itself would
  // walk into other programs' files.
  const platform::ScopedTempFolder folder("search-bench", base);
  if (folder.path().empty()) return 1;
  const fs::path root = fs::path(folder.path()) / "tree";
  const Clock::time_point written = Clock::now();
  const int folders = WriteTree(root);
  std::printf("tree: %d folders, %zu files, written in %.2f s\n", folders, PlainWalk(root), Seconds(written));

  volmira::SearchSettings settings;
  volmira::SearchHooks hooks;
  volmira::DataSearch search;
  std::vector<double> walkTimes, searchTimes;
  size_t files = 0;
  int found = 0;
  for (int r = -1; r < repeats; ++r) {  // round -1 warms the cache
    Clock::time_point t = Clock::now();
    files = PlainWalk(root);
    const double walk = Seconds(t);
    t = Clock::now();
    found = volmira::FindDataSets(search, root.string(), settings, hooks);
    const double find = Seconds(t);
    if (r >= 0) walkTimes.push_back(walk), searchTimes.push_back(find);
  }
  std::sort(walkTimes.begin(), walkTimes.end());
  std::sort(searchTimes.begin(), searchTimes.end());
  const double walk = walkTimes[walkTimes.size() / 2], find = searchTimes[searchTimes.size() / 2];
  std::printf("plain recursive walk:  %8.1f ms (%zu files)\n", walk * 1e3, files);
  std::printf("data-folder search:    %8.1f ms (%d data sets, %u candidates, %u folders)\n", find * 1e3,
              found, search.fileCount, search.folderCount);
  std::printf("ratio search / walk:   %8.2f  (medians of %d runs)\n", find / walk, repeats);

  // The row texts of what was found, as a fill writes them (headers read, no header rewritten:
  // these carry their sound speed).
  std::vector<DataListRow> rows(static_cast<size_t>(found));
  for (int i = 0; i < found; ++i) rows[i].cells[9] = search.found[i];
  DataListLink link;
  const Clock::time_point t = Clock::now();
  WriteMhdSidecar(rows, link);
  std::printf("row texts of the list: %8.1f ms (%d rows)\n", Seconds(t) * 1e3, found);
  fs::remove_all(root);
  return 0;
}
