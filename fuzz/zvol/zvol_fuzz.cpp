// A zvol container opened by the viewer with its profile. The input is the profile's text,
// the line "--zvol--" and the container's bytes; without that line all of it is the
// container and the profile is a plain one.
#include <string_view>

#include "fuzz/support/loader_fixture.h"

namespace {

constexpr std::string_view kPlainProfile =
    "{\n  \"profileVersion\": \"1.2\",\n  \"reconstruction\": {\n"
    "    \"imageQualityLevel\": 3,\n    \"voxelSize\": 0.125,\n"
    "    \"zRangeLower\": 1.5,\n    \"zRangeUpper\": 9.5\n  }\n}\n";

}  // namespace

VOLMIRA_FUZZ_TARGET(zvol) {
  using namespace volmira::fuzz;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMark = "\n--zvol--\n";
  std::string_view profile = kPlainProfile, container = all;
  if (const size_t at = all.find(kMark); at != std::string_view::npos) {
    profile = all.substr(0, at);
    container = all.substr(at + kMark.size());
  }
  const std::string folder = WorkSubfolder("zvol");
  WriteBytes(folder + "/scan.json", profile);
  WriteBytes(folder + "/scan.zvol", container);
  Loader().Open(folder + "/scan.zvol");
  return 0;
}
