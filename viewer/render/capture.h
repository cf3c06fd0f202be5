// Captures of the view (JPEG, BMP or CSV), the three plane captures, PNG reading and the
// preview of a data folder's camera or still image over the view.
//
// The view and its overlay windows come through CaptureSources, so a capture composes the
// layers that exist and runs without a screen in tests. JPEG and BMP files are written by
// controls/jpeg_file and controls/bmp_file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volmira {

// 32-bit pixels (blue in the lowest byte), top row first.
struct PixelImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// An overlay window's client pixels and its position relative to the view.
struct CaptureWindow {
  PixelImage image;
  int left = 0, top = 0;
};

enum class CaptureWindowId {
  kOverlayLayer1,  // the information text
  kOverlayLayer2,  // the drawing layer
  kOverlayLayer3,  // the pixel layer
  kColorBar,
  kScaleBar,
  kOrientationCube,
};

class CaptureSources {
 public:
  virtual ~CaptureSources() = default;
  // The view window's client area, its window rectangle's size, in the pixels the screen
  // shows (device pixels; overlay positions in the same).
  virtual PixelImage ViewPixels() = 0;
  // A window to compose; nothing when it does not exist (yet).
  virtual std::optional<CaptureWindow> Window(CaptureWindowId id) = 0;
  // BusyBits bit 3 for the duration of a view capture.
  virtual void SetCaptureBusy(bool /*on*/) {}
};

// What a view capture reads besides the windows.
struct ViewCaptureInput {
  bool includeFirstLayer = false;  // options
  bool includeBars = false;        // options: the colour bar and the scale bar
  bool includeCube = false;        // options
  // The CSV grid: the filtered projection image of side N, the zoom and the view's size.
  const uint16_t* filteredImage = nullptr;
  int mipSize = 0;
  double zoom = 1;
  int viewWidth = 0, viewHeight = 0;
};

// Copies the window's non-black pixels into `capture` at its position; pixels outside drop.
void CaptureWindowBits(const CaptureWindow& window, PixelImage& capture);

// The extension ("jpg", "bmp" or "csv", in any case) chooses the format; any other writes
// nothing. False when nothing was written, with errno telling why (0 when no file was tried).
bool CaptureView(const std::string& path, bool includeAll, CaptureSources& sources,
                 const ViewCaptureInput& input);
// The message of a capture that could not be written (in the user's language), with the cause
// of the errno the writer left.
std::string CaptureFailureText(const std::string& path, int error);

struct PlaneCaptureInput {
  int width = 0, height = 0, depth = 0;  // the volume
  int mipSize = 0;
  const uint16_t* filteredImage = nullptr;  // N x N, image rows top first
  const uint32_t* displayBits = nullptr;    // N x N, bottom-up
  bool greyMode = false;
  int format = 0;        // 0 JPEG, 1 BMP, 2 CSV
  int baseRotation = 0;  // 1 and 3 turn the image a quarter turn
};
// <basePath>_ax (plane 0), _sg (1) or _co (2) with the format's extension. The path written,
// empty on failure.
std::string CaptureThreePlanes(const std::string& basePath, int plane, const PlaneCaptureInput& in);

// PNG size and channel count through libpng's classic reader; 0 on failure.
int ReadPngInfo(const std::string& path, int* width, int* height);
// PNG pixels as 8-bit BGRA through the simplified reader into width * height * 4 bytes; false
// on failure or when the picture is not width x height.
bool ReadPngImage(const std::string& path, uint8_t* pixels, int width, int height);

// The preview layer (the fourth overlay layer) as ShowPreviewImage drives it.
class PreviewLayer {
 public:
  virtual ~PreviewLayer() = default;
  virtual void ToTop(bool top) = 0;
  virtual void Fill(uint32_t color) = 0;
  virtual void ShowViewDecorations(bool show) = 0;  // orientation cube, colour bar, scale bar
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void DrawImage(const PixelImage& image, int left, int top, int width, int height) = 0;
  // Corner 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
  virtual void DrawCaption(const std::string& text, int corner, uint32_t background) = 0;
  virtual void DrawFrame(uint32_t color) = 0;
};

// A picture for the preview: "jpg" or "png", 1 <= width, 1 <= height, width + height <= 10000.
std::optional<PixelImage> LoadPreviewPicture(const std::string& path);
// The picture fitted into the area keeping its aspect ratio, centred.
struct FitRect {
  int left = 0, top = 0, width = 0, height = 0;
};
FitRect FitPreview(int imageWidth, int imageHeight, int areaWidth, int areaHeight);
// Returns the preview kind: 0 none, 1 a still image, 2 a camera image (a file titled "camera").
int ShowPreviewImage(PreviewLayer& layer, const std::string& path, uint32_t background,
                     bool japanese, bool sizing);

}  // namespace volmira
