// Tone mapping: the projection image becomes the 32-bit display bitmap.
//
// Each row is first filtered (despeckled, or smoothed on the CPU path), then every pixel goes
// through the brightness window and the tone curve and is coloured by the display mode (grey,
// depth, difference, oxygen saturation) or by the segment colours. The bitmap is bottom-up:
// image row i is bitmap row N - 1 - i; rows 0 and N - 1 are never coloured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/render/color_maps.h"

struct VolumeDataSet;

namespace volmira {

struct ToneSettings {
  double brightnessDb = 0;  // B, [config] Bright
  int brightStep = 0;       // O, [Option] MagBright, -2..2
  double contrast = 1;      // C, [Option] Contrast
  double gamma = 1;         // [Option] Gamma
  bool powerCurve = false;  // the gamma lamp, [Option] GammaSel
  int smoothing = 0;        // [Option] Smooth, 0..2 (the CPU path only)
  bool gpuPath = false;
  bool despeckleOff = false;  // preferences
  bool rawDifference = false;  // preferences
  bool belowSurface = false;   // depth modes: depth below the surface map
  // The segment colour view replaces the display modes while on.
  bool segmentView = false;
  uint8_t segmentLamps = 0;    // lamp s is bit s - 1
  int segmentGrey = 0;         // grey level of voxels outside every lit segment
  int segmentColorLevel = 100;  // G
  int intensityThreshold = 0;   // T
};

struct LevelWindow {
  double level = 0, window = 0;
};
// L = 5000 * 10^(-0.1 B - 0.5 O), W = 2 L / C.
LevelWindow ComputeLevelWindow(const ToneSettings& s);

// Brightness window and tone curve of one value: t in 0..1 (0.05..1 for the segment view).
class ToneCurve {
 public:
  ToneCurve(const ToneSettings& s, LevelWindow lw);
  double operator()(double value) const;
  // The grey pixels of a row (inverted with `invert`), all at once where the curve is the
  // straight window (gamma 1): the same pixels as each value through the curve. False, with
  // nothing written, for any other curve.
  bool GreyRow(const uint16_t* values, uint32_t* bits, int n, bool invert) const;

 private:
  double level_, window_, gamma_, k_, c_, low_;
  bool power_;
};

struct ToneJob {
  int mipSize = 0;
  const uint16_t* mipImage = nullptr;
  const uint16_t* mipSource = nullptr;  // 3 per pixel
  uint16_t* filteredImage = nullptr;
  uint32_t* displayBits = nullptr;
  // Voxel arrays for the colourings that read the source voxel.
  int width = 0, height = 0;
  const uint16_t* voxels = nullptr;
  const int8_t* diffPercent = nullptr;  // null: differences read as 0
  const uint8_t* segmentLabels = nullptr;
  const uint16_t* surfaceMap = nullptr;
  double diffGainRatio = 1;
  Extinction extinction;
  const ColorMapper* colors = nullptr;  // mode, grey invert, maps and colour window
  ToneSettings settings;
  LevelWindow levelWindow;
  int workerCount = 1;
};

// The job's arrays from the open data set, writing display buffer `buffer` (0 or 1).
ToneJob ToneJobOf(VolumeDataSet& data, int buffer);

// Rows b * floor(N / K) up to the next band of slot b (all rows for -1); rows 0 and N - 1 are
// skipped.
void ToneMapRows(const ToneJob& job, int slot);

// Recomputes the colour window, works out L and W into the job, and runs ToneMapRows on the
// job's workers. Returns L and W (the options panel shows them as whole numbers).
LevelWindow ToneMapMip(ToneJob& job, ColorMapper& colors);
// The same, and on each worker, once its band is mapped, `mapped(first, end)` with the image
// rows of the band (bitmap rows N - 1 - i for image row i; the bands together cover rows 0 to
// N - 1): what is drawn from them is drawn in the same pass, while they are in its cache.
LevelWindow ToneMapMip(ToneJob& job, ColorMapper& colors,
                       const std::function<void(int first, int end)>& mapped);

// The source rectangle of the blit and the black bars beside the image.
struct BlitPlan {
  int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  bool clearBars = false;
  int bar[2][4] = {};  // left, top, right, bottom
};
// V x H view, zoom z; `halved` on the CPU path while the low-resolution image is shown.
// lastF and lastE are the last drawn source sizes, updated when both change.
BlitPlan PlanBlit(int viewWidth, int viewHeight, int mipSize, double zoom, bool halved, int* lastF,
                  int* lastE);

// The one-time note over a black GPU image (ShowDriverTooOldMessage, after every blit), which
// on the users' machines meant an outdated graphics driver.
struct DriverNote {
  bool done = false;
  // Whether the note is to be drawn now: never once checked; not yet (checked later) on the
  // CPU path, with the segment view, or while the first per-data number is 0; otherwise it
  // is checked once, and drawn when every pixel of the bitmap is 0 (null bits: not drawn).
  bool Due(bool cpuPath, bool segmentView, int firstNumber, const uint32_t* bits, size_t count);
};
struct DriverNoteLine {
  std::string text;
  uint32_t color = 0;  // COLORREF
  int bottom = 0;      // of the rectangle from the view's top-left corner to its right edge
};
// The three single-line texts, each centred in its rectangle; margin is the main dialog's
// layout margin unit.
std::array<DriverNoteLine, 3> DriverNoteLines(bool japanese, int viewHeight, int margin);

}  // namespace volmira
