// make_sample_data: writes the sample vessel phantom data set into a folder.
//
//   make_sample_data FOLDER [--size WxHxD] [--no-kdz] [--no-acquisition]
//
// The default size (64 x 48 x 40) keeps the tests fast; --size 512x512x256 gives a set
// that looks like a real scan in the viewer.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample_data.h"

int main(int argc, char** argv) {
  sample_data::Options options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      unsigned w = 0, h = 0, d = 0;
      if (std::sscanf(argv[++i], "%ux%ux%u", &w, &h, &d) != 3 || w == 0 || h == 0 || d == 0 ||
          w > 65535 || h > 65535 || d > 65535) {
        std::fprintf(stderr, "bad size %s (want WxHxD, each 1 to 65535)\n", argv[i]);
        return 2;
      }
      options.width = w;
      options.height = h;
      options.depth = d;
    } else if (arg == "--no-kdz") {
      options.writeKdz = false;
    } else if (arg == "--no-acquisition") {
      options.writeAcquisition = false;
    } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      std::fprintf(stderr, "usage: %s FOLDER [--size WxHxD] [--no-kdz] [--no-acquisition]\n",
                   argv[0]);
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: %s FOLDER [--size WxHxD] [--no-kdz] [--no-acquisition]\n",
                 argv[0]);
    return 2;
  }
  std::string error;
  if (!sample_data::WriteSampleData(folder, options, &error)) {
    std::fprintf(stderr, "make_sample_data: %s\n", error.c_str());
    return 1;
  }
  std::printf("sample data written to %s\n", folder.c_str());
  return 0;
}
