/*
 * Writes what the view shows to a JPEG, BMP or CSV file, cuts centred blocks out of the square
 * projection image, and loads and shows preview pictures. CaptureView checks the extension and
 * holds the busy flag around CaptureViewBusy, which either samples the filtered image or stacks
 * the overlay windows on the view's pixels. CaptureThreePlanes builds its block on its own but
 * ends in the same two writers, WriteImage and WriteCsv. ShowPreviewImage gets its picture from
 * LoadPreviewPicture, which reads the size from the header before it allocates and decodes.
 */
#include "viewer/render/capture.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "controls/bmp_file.h"
#include "controls/jpeg_file.h"
#include "controls/message_helpers.h"
#include "controls/text_files.h"
#include "platform/files.h"

namespace volmira {

namespace {

// Drops the dot, so "shot.JPG" gives "jpg" and a name without an extension gives "". The cast to
// unsigned char matters because tolower is undefined for negative char values.
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

const uint8_t* Bytes(const PixelImage& image) {
  return reinterpret_cast<const uint8_t*>(image.pixels.data());
}

// Expects the extension already in lower case. An empty image is refused before a file is touched.
bool WriteImage(const std::string& path, const PixelImage& image, const std::string& ext) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (ext == "jpg") return SaveJpegFile(path, image.width, image.height, Bytes(image), "") == 1;
  if (ext == "bmp") return WriteBmp24(path, image.width, image.height, Bytes(image));
  return false;
}

bool WriteCsv(const std::string& path, const std::vector<std::vector<int64_t>>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line;
    // The longest entry is a comma, a minus sign, 19 digits and the terminating zero, 22 bytes in
    // all.
    char number[24];
    for (size_t c = 0; c < row.size(); ++c) {
      std::snprintf(number, sizeof number, c == 0 ? "%lld" : ",%lld", static_cast<long long>(row[c]));
      line += number;
    }
    lines.push_back(std::move(line));
  }
  // Every line ends with CR LF; the file is replaced through a temporary.
  return WriteTextFile(path, lines, static_cast<int>(lines.size()), "UTF-8N");
}

}  // namespace

void CaptureWindowBits(const CaptureWindow& w, PixelImage& capture) {
  for (int y = 0; y < w.image.height; ++y) {
    const int ty = w.top + y;
    if (ty < 0 || ty >= capture.height) continue;
    for (int x = 0; x < w.image.width; ++x) {
      const int tx = w.left + x;
      const uint32_t p = w.image.pixels[static_cast<size_t>(y) * w.image.width + x];
      // Zero means transparent, and the whole 32-bit value is compared. A window 2 pixels wide at
      // left 7 of a view 8 wide keeps its first column and loses the second.
      if (p != 0 && tx >= 0 && tx < capture.width)
        capture.pixels[static_cast<size_t>(ty) * capture.width + tx] = p;
    }
  }
}

namespace {

bool CaptureViewBusy(const std::string& path, const std::string& ext, bool all, CaptureSources& sources,
                     const ViewCaptureInput& in);

}  // namespace

bool CaptureView(const std::string& path, bool all, CaptureSources& sources, const ViewCaptureInput& in) {
  // Extensions are compared without case: "JPG" is a JPEG capture too.
  const std::string ext = LowerExtension(path);
  // Cleared first, so that a refusal before any file is tried does not report the error of an
  // earlier call.
  errno = 0;
  if (ext != "jpg" && ext != "bmp" && ext != "csv") return false;
  sources.SetCaptureBusy(true);
  const bool written = CaptureViewBusy(path, ext, all, sources, in);
  // Taken before the busy flag is switched off, since that call may change errno; a successful
  // capture leaves 0.
  const int error = written ? 0 : errno;
  sources.SetCaptureBusy(false);
  errno = error;
  return written;
}

// The cause gets a line of its own between message and path, and that line is left out when there
// is no text for the error.
std::string CaptureFailureText(const std::string& path, int error) {
  const std::string reason = WriteFailureReason(error);
  return (LanguageJa ? "キャプチャ画像を保存できません.\n" : "The capture could not be saved.\n") +
         (reason.empty() ? "" : reason + "\n") + path;
}

namespace {

bool CaptureViewBusy(const std::string& path, const std::string& ext, bool all, CaptureSources& sources,
                     const ViewCaptureInput& in) {
  if (ext == "csv") {
    const int n = in.mipSize;
    if (n <= 0 || in.filteredImage == nullptr || in.zoom <= 0) return false;
    // The image pixels visible along the view's shorter side: N = 4 at zoom 2 gives 2.
    const int o = static_cast<int>(n / in.zoom);
    // At least 1, because the next line divides by it.
    const int m = std::max(std::min(in.viewWidth, in.viewHeight), 1);
    // Half the columns and half the rows, so the grid is always even and centred. An 80 x 40 view
    // with o = 5 gives g = 5 and h = 2, a grid of 10 x 4 whose cells beyond the image are 0.
    const int g = in.viewWidth * o / m / 2, h = in.viewHeight * o / m / 2;
    std::vector<std::vector<int64_t>> rows(2 * static_cast<size_t>(std::max(h, 0)));
    for (int r = 0; r < 2 * h; ++r) {
      rows[r].resize(2 * static_cast<size_t>(std::max(g, 0)));
      const int iy = n / 2 - h + r;
      for (int c = 0; c < 2 * g; ++c) {
        const int ix = n / 2 - g + c;
        rows[r][c] = (iy >= 0 && iy < n && ix >= 0 && ix < n) ? in.filteredImage[static_cast<size_t>(iy) * n + ix] : 0;
      }
    }
    return WriteCsv(path, rows);
  }
  PixelImage capture = sources.ViewPixels();
  // The loops below index by width and height, so a buffer of another length is refused here.
  if (capture.pixels.size() != static_cast<size_t>(capture.width) * std::max(capture.height, 0)) return false;
  auto compose = [&](CaptureWindowId id) {
    if (auto w = sources.Window(id)) CaptureWindowBits(*w, capture);
  };
  // The order is the stacking order: a later window overwrites an earlier one where they overlap.
  // Windows that do not exist are skipped without failing the capture.
  if (all || in.includeFirstLayer) compose(CaptureWindowId::kOverlayLayer1);
  compose(CaptureWindowId::kOverlayLayer2);
  compose(CaptureWindowId::kOverlayLayer3);
  if (all || in.includeBars) {
    compose(CaptureWindowId::kColorBar);
    compose(CaptureWindowId::kScaleBar);
    if (all || in.includeCube) compose(CaptureWindowId::kOrientationCube);
  } else if (in.includeCube) {
    compose(CaptureWindowId::kOrientationCube);
  }
  // Done after composing, so the outermost pixels are black even where an overlay reached them.
  for (int y = 0; y < capture.height; ++y)
    for (int x = 0; x < capture.width; ++x)
      if (y == 0 || x == 0 || y == capture.height - 1 || x == capture.width - 1)
        capture.pixels[static_cast<size_t>(y) * capture.width + x] = 0;
  return WriteImage(path, capture, ext);
}

}  // namespace

std::string CaptureThreePlanes(const std::string& basePath, int plane, const PlaneCaptureInput& in) {
  static const char* kSuffix[3] = {"_ax", "_sg", "_co"};
  static const char* kExtension[3] = {".jpg", ".bmp", ".csv"};
  if (plane < 0 || plane > 2 || in.format < 0 || in.format > 2 || in.mipSize <= 0) return "";
  // A quarter turn swaps the volume's width and height before the block is measured.
  const bool turned = in.baseRotation == 1 || in.baseRotation == 3;
  const int w = turned ? in.height : in.width, h = turned ? in.width : in.height;
  const int columns = plane == 1 ? in.depth : w;
  const int rows = plane == 2 ? in.depth : h;
  const int n = in.mipSize;
  // Centres the block: N = 6 with 4 columns and 2 rows gives c0 = 1 and m = 2. A block larger than
  // the image starts below 0, and pixelAt fills the outside with 0.
  const int c0 = n / 2 - columns / 2, m = n / 2 - rows / 2;
  // Only a CSV in grey mode takes the filtered values; the other cases read the display pixels.
  // The check below requires just the source that is used.
  const bool values = in.greyMode && in.format == 2;
  if ((values ? in.filteredImage : nullptr) == nullptr && (values || in.displayBits == nullptr)) return "";
  auto pixelAt = [&](int i, int c) -> int64_t {
    // Counts rows from the end of the buffer. The display pixels are stored bottom-up, so i = 0 is
    // image row m there; the filtered image is stored top first, so i = 0 is the block's lowest
    // row and the CSV loop runs backwards.
    const int row = n - 1 - (m + i), col = c0 + c;
    if (row < 0 || row >= n || col < 0 || col >= n) return 0;
    const size_t at = static_cast<size_t>(row) * n + col;
    return values ? static_cast<int64_t>(in.filteredImage[at]) : static_cast<int32_t>(in.displayBits[at]);
  };
  const std::string path = basePath + kSuffix[plane] + kExtension[in.format];
  if (in.format == 2) {
    std::vector<std::vector<int64_t>> lines;
    for (int i = rows - 1; i >= 0; --i) {  // the block's rows from the last to the first
      std::vector<int64_t> line(columns);
      for (int c = 0; c < columns; ++c) line[c] = pixelAt(i, c);
      lines.push_back(std::move(line));
    }
    return WriteCsv(path, lines) ? path : "";
  }
  PixelImage block{columns, rows, std::vector<uint32_t>(static_cast<size_t>(columns) * std::max(rows, 0))};
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < columns; ++c)
      block.pixels[static_cast<size_t>(i) * columns + c] = static_cast<uint32_t>(pixelAt(i, c));
  return WriteImage(path, block, in.format == 0 ? "jpg" : "bmp") ? path : "";
}

int ReadPngInfo(const std::string& path, int* width, int* height) {
  std::FILE* file = platform::OpenRegularStream(path);
  if (!file) return 0;
  // These four bytes are gone from the stream, so libpng is told below to skip them in its own
  // signature check.
  png_byte signature[4];
  if (std::fread(signature, 1, 4, file) != 4 || png_sig_cmp(signature, 0, 4) != 0) {
    std::fclose(file);
    return 0;
  }
  png_structp png = png_create_read_struct("1.6.26", nullptr, nullptr, nullptr);
  if (!png) {
    std::fclose(file);
    return 0;
  }
  png_infop info = png_create_info_struct(png);
  // Volatile because it is changed after setjmp: an ordinary local would have no defined value
  // after a jump back.
  volatile int channels = 0;
  // A damaged file makes the library jump back here instead of ending the process.
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_sig_bytes(png, 4);
    png_read_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    channels = png_get_channels(png, info);
  }
  // Reached both after a normal read and after a jump back, so the reader and the file are
  // released either way.
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return channels;
}

bool ReadPngImage(const std::string& path, uint8_t* pixels, int width, int height) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularStream(path), std::fclose);
  if (!file) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, file.get())) return false;
  // The caller's buffer holds exactly width * height * 4 bytes, so another size must be refused
  // before decoding.
  if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height) {
    png_image_free(&image);
    return false;
  }
  // Matches PixelImage, with blue in the lowest byte; a picture without alpha gets 255.
  image.format = PNG_FORMAT_BGRA;
  // The stride is counted in components: four a pixel.
  const bool ok = png_image_finish_read(&image, nullptr, pixels, PNG_IMAGE_ROW_STRIDE(image), nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::optional<PixelImage> LoadPreviewPicture(const std::string& path) {
  const std::string ext = LowerExtension(path);
  int w = 0, h = 0;
  // Also bounds the allocation: the largest picture allowed is 5000 x 5000, 100 million bytes.
  auto sizeOk = [&] { return w >= 1 && h >= 1 && w + h <= 10000; };
  PixelImage image;
  if (ext == "jpg") {
    char comment[64];
    if (ReadJpegHeader(path, &w, &h, comment, sizeof comment) == 0 || !sizeOk()) return std::nullopt;
    image = {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    if (!ReadJpegFile(path, reinterpret_cast<uint8_t*>(image.pixels.data()), image.pixels.size() * 4, true, 1))
      return std::nullopt;
  } else if (ext == "png") {
    if (ReadPngInfo(path, &w, &h) == 0 || !sizeOk()) return std::nullopt;
    image = {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    if (!ReadPngImage(path, reinterpret_cast<uint8_t*>(image.pixels.data()), w, h)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Black is the layer's transparent colour: black parts of the picture become 1.
  for (uint32_t& p : image.pixels)
    if ((p & 0xFFFFFF) == 0) p = (p & 0xFF000000u) | 1;
  return image;
}

FitRect FitPreview(int iw, int ih, int aw, int ah) {
  FitRect r;
  if (iw <= 0 || ih <= 0 || aw <= 0 || ah <= 0) return r;
  // Compares the aspect ratios by cross-multiplying in 64 bits, without fractions. A 200 x 100
  // picture in a 100 x 100 area gives 20000 > 10000, so the width fills the area, the height
  // becomes 50 and top 25.
  if (static_cast<int64_t>(iw) * ah > static_cast<int64_t>(ih) * aw) {
    r.width = aw;
    r.height = static_cast<int>(static_cast<int64_t>(ih) * aw / iw);
  } else {
    r.height = ah;
    r.width = static_cast<int>(static_cast<int64_t>(iw) * ah / ih);
  }
  r.left = (aw - r.width) / 2;
  r.top = (ah - r.height) / 2;
  return r;
}

int ShowPreviewImage(PreviewLayer& layer, const std::string& path, uint32_t background, bool ja,
                     bool sizing) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    layer.ToTop(false);
    layer.Fill(0);
    layer.ShowViewDecorations(true);
    return 0;
  }
  layer.ShowViewDecorations(false);
  layer.ToTop(true);
  // Filled with 1 and not 0, because 0 is transparent on this layer and the view would show
  // through.
  layer.Fill(1);
  if (auto image = LoadPreviewPicture(path)) {
    const FitRect r = FitPreview(image->width, image->height, layer.ClientWidth(), layer.ClientHeight());
    layer.DrawImage(*image, r.left, r.top, r.width, r.height);
    const std::string caption = ja ? " プレビュー " : " PREVIEW ";
    layer.DrawCaption(caption, 0, background);
    layer.DrawCaption(caption, 1, background);
    if (!sizing) layer.DrawCaption(caption, 2, background);
    layer.DrawCaption(caption, 3, background);
    layer.DrawFrame(background);
  }
  // Depends on the name alone: a file that exists but cannot be decoded still returns 1 or 2, with
  // the layer left filled. The comparison is case-sensitive.
  return std::filesystem::path(path).stem() == "camera" ? 2 : 1;
}

}  // namespace volmira
