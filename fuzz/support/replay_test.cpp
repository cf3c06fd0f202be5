// Every fuzz target on its seed corpus and on the reproducers of the findings mended: built
// by the ordinary compiler with the sanitizers, so that the tests keep each finding fixed
// without clang. A sanitizer report ends the test's process and fails it.
//   VOLMIRA_FUZZ_EXTRA=<folder> tests/fuzz_replay_tests --gtest_filter=*command_link
// also runs the inputs of another folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define VOLMIRA_FUZZ_NAME(name) int VolmiraFuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef VOLMIRA_FUZZ_NAME

namespace fs = std::filesystem;

namespace {

struct Target {
  const char* name;
  int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
#define VOLMIRA_FUZZ_NAME(name) {#name, VolmiraFuzz_##name},
#include "fuzz_targets.inc"
#undef VOLMIRA_FUZZ_NAME
};

std::vector<fs::path> Inputs(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().filename().string()[0] != '.') files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, CorpusAndReproducersRunClean) {
  const fs::path folder = fs::path(VOLMIRA_SOURCE_DIR) / "fuzz" / GetParam().name;
  const std::vector<fs::path> corpus = Inputs(folder / "corpus");
  EXPECT_FALSE(corpus.empty()) << "no seed corpus in " << folder;
  std::vector<fs::path> all = corpus;
  for (const fs::path& p : Inputs(folder / "repro")) all.push_back(p);
  // VOLMIRA_FUZZ_EXTRA=<folder> adds <folder>/<target>/ (a fuzz run's findings).
  if (const char* extra = std::getenv("VOLMIRA_FUZZ_EXTRA"); extra && *extra)
    for (const fs::path& p : Inputs(fs::path(extra) / GetParam().name)) all.push_back(p);
  for (const fs::path& p : all) {
    SCOPED_TRACE(p.string());
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A sanitizer names the input on stderr before it ends the process.
    fprintf(stderr, "replay %s\n", p.c_str());
    EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
