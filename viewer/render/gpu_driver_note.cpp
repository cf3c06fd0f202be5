/*
 * Decides once whether a GPU-rendered image came out entirely zero, and supplies the three lines
 * of text, colour and height for the driver message.
 */
#include "viewer/render/gpu_driver_note.h"

#include <algorithm>

namespace volmira {

bool GpuDriverNote::Check(bool cpuPath, bool segmentView, int firstNumberEntry,
                          const uint32_t* bits, size_t pixelCount) {
  // Calls turned away here for the path, view or entry number do not use up the single check.
  if (done_ || cpuPath || segmentView || firstNumberEntry == 0) return false;
  done_ = true;
  // A null image uses up the check and gives false, while a pixel count of zero counts as blank.
  return bits && std::all_of(bits, bits + pixelCount, [](uint32_t p) { return p == 0; });
}

std::array<DriverNoteLine, 3> GpuDriverNote::Lines(bool japanese, int viewHeight, int margin) {
  const int top = viewHeight * 3 / 4;
  // The vendor's driver-download pages, one a language.
  const char* page = japanese ? "https://www.nvidia.com/ja-jp/drivers/"
                              : "https://www.nvidia.com/en-us/drivers/";
  return {{
      {japanese ? "グラフィックドライバーのバージョンが古いために表示できません."
                : "Unable to display because the installed graphics driver is outdated.",
       0x9696FF, top},
      {japanese ? "マニュアルの4頁に従ってドライバーをアップデートしてください."
                : "According to page 4 of the manual, update to a newer driver.",
       0x96FAFF, top + 45 * margin + 180},
      {page, 0x96FAFF, top + 60 * margin + 240},
  }};
}

}  // namespace volmira
