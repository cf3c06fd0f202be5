/*
 * Exercises the captures, the PNG readers and the preview with real files in test folders and with
 * two fakes. FakeSources supplies the view and its overlay windows and logs the busy flag, while
 * FakeLayer logs the preview's drawing calls in order. Captures are read back from disk, BMP
 * through the small decoder ReadBmp and CSV as raw text, so exact pixels and line ends can be
 * compared; JPEG is compared with a tolerance. PNG inputs are made by WritePng, or by
 * WritePngHeader when only the size matters.
 */
#include "viewer/render/capture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "controls/jpeg_file.h"
#include "platform/files_testing.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;

// Each test passes a name of its own, so that no two share files.
fs::path Folder(const char* name) { return platform::TestSubfolder(std::string("capture_") + name); }

// Binary mode keeps the CR LF pairs that the CSV tests compare. A file that cannot be opened reads
// as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A 24-bit bottom-up BMP read back as 32-bit pixels, top row first.
PixelImage ReadBmp(const fs::path& p) {
  const std::string b = ReadAll(p);
  PixelImage img;
  // Too short for the two headers: the 0 x 0 image makes the caller's size checks fail instead of
  // reading past the end.
  if (b.size() < 54) return img;
  // Little-endian. The casts to uint8_t stop a byte above 127 from being sign-extended into the
  // higher bytes.
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint8_t>(b[at + 3]) << 24); };
  const uint32_t offset = u32(10);
  img.width = static_cast<int>(u32(18));
  img.height = static_cast<int>(u32(22));
  // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12, 8
  // pixels take 24 and need no padding.
  const size_t stride = (static_cast<size_t>(img.width) * 3 + 3) / 4 * 4;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // The last stored row is the top one, so y = 0 reads row height - 1 of the file.
      const size_t at = offset + (img.height - 1 - y) * stride + 3 * x;
      img.pixels[y * img.width + x] = static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16;
    }
  return img;
}

// Only windows put into the map exist; asking for another returns nothing, as for a window not yet
// created. The log gets "+" for busy on and "-" for off.
struct FakeSources : CaptureSources {
  PixelImage view;
  std::map<CaptureWindowId, CaptureWindow> windows;
  std::string busy;
  PixelImage ViewPixels() override { return view; }
  void SetCaptureBusy(bool on) override { busy += on ? "+" : "-"; }
  std::optional<CaptureWindow> Window(CaptureWindowId id) override {
    auto it = windows.find(id);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
};

// Two pixels side by side, the first coloured and the second black, so one window shows both
// copying and transparency.
CaptureWindow Spot(int left, int top, uint32_t color) {
  CaptureWindow w{{2, 1, {color, 0}}, left, top};
  return w;
}

TEST(CaptureView, ComposesTheLayersThatExistAndClearsTheEdges) {
  FakeSources src;
  src.view = {8, 6, std::vector<uint32_t>(48, 0x102030)};
  src.windows[CaptureWindowId::kOverlayLayer1] = Spot(1, 1, 0x0000FF);
  src.windows[CaptureWindowId::kOverlayLayer2] = Spot(2, 2, 0x00FF00);
  // Its coloured pixel lands in column 7, the last one, and its black pixel in column 8, outside
  // the view.
  src.windows[CaptureWindowId::kOrientationCube] = Spot(7, 3, 0xFF0000);  // half outside
  const fs::path dir = Folder("view");
  ViewCaptureInput in;
  ASSERT_TRUE(CaptureView((dir / "a.bmp").string(), false, src, in));
  // Switched on once and off once, in that order.
  EXPECT_EQ(src.busy, "+-");
  PixelImage got = ReadBmp(dir / "a.bmp");
  ASSERT_EQ(got.width, 8);
  ASSERT_EQ(got.height, 6);
  EXPECT_EQ(got.pixels[1 * 8 + 1], 0x102030u);  // the first layer is not included
  EXPECT_EQ(got.pixels[2 * 8 + 2], 0x00FF00u);
  EXPECT_EQ(got.pixels[2 * 8 + 3], 0x102030u);  // black overlay pixels are transparent
  EXPECT_EQ(got.pixels[0], 0u);                 // outermost rows and columns
  EXPECT_EQ(got.pixels[3 * 8 + 7], 0u);
  in.includeCube = true;
  ASSERT_TRUE(CaptureView((dir / "b.bmp").string(), true, src, in));
  got = ReadBmp(dir / "b.bmp");
  EXPECT_EQ(got.pixels[1 * 8 + 1], 0x0000FFu);  // everything with the include-all flag
  // The cube's coloured pixel went to column 7, which the edge clearing blackens afterwards; its
  // neighbour keeps the view's colour.
  EXPECT_EQ(got.pixels[3 * 8 + 6], 0x102030u);
}

TEST(CaptureView, JpegInAnyCaseAndNothingForOtherExtensions) {
  FakeSources src;
  // Large enough that the chroma block at (24, 24) lies clear of the cleared edges.
  src.view = {64, 64, std::vector<uint32_t>(64 * 64, 0x4080C0)};
  const fs::path dir = Folder("jpeg");
  ViewCaptureInput in;
  ASSERT_TRUE(CaptureView((dir / "shot.JPG").string(), false, src, in));
  std::vector<uint8_t> back(64 * 64 * 4);
  ASSERT_EQ(ReadJpegFile((dir / "shot.JPG").string(), back.data(), back.size(), true, 1), 1);
  // Byte offset of pixel (24, 24) at four bytes a pixel: 1560 * 4 = 6240.
  const size_t mid = (24 * 64 + 24) * 4;
  // Blue comes first in memory, so 0x4080C0 reads back as C0, 80, 40.
  EXPECT_NEAR(back[mid + 0], 0xC0, 16);  // lossy, chroma at half resolution
  EXPECT_NEAR(back[mid + 1], 0x80, 16);
  EXPECT_NEAR(back[mid + 2], 0x40, 16);
  // The extension is refused before a file is opened, so none may appear.
  EXPECT_FALSE(CaptureView((dir / "shot.png").string(), false, src, in));
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

TEST(CaptureView, CsvGridFollowsTheZoom) {
  std::vector<uint16_t> image(16);
  for (int i = 0; i < 16; ++i) image[i] = static_cast<uint16_t>(i + 1);
  // The view stays empty: the CSV branch reads the filtered image and never asks for the view's
  // pixels.
  FakeSources src;
  const fs::path dir = Folder("csv");
  // At zoom 1 a square view gives o = 4 and g = h = 2, so the whole 4 x 4 image is written.
  ViewCaptureInput in{false, false, false, image.data(), 4, 1.0, 40, 40};
  ASSERT_TRUE(CaptureView((dir / "all.csv").string(), false, src, in));
  EXPECT_EQ(ReadAll(dir / "all.csv"), "1,2,3,4\r\n5,6,7,8\r\n9,10,11,12\r\n13,14,15,16\r\n");
  // Here o = 2 and g = h = 1, so the grid starts at row 1, column 1, which holds 6.
  in.zoom = 2;  // only the visible middle
  ASSERT_TRUE(CaptureView((dir / "mid.csv").string(), false, src, in));
  EXPECT_EQ(ReadAll(dir / "mid.csv"), "6,7\r\n10,11\r\n");
  // With g = 5 the columns run from -3 to 6, which puts three zeros on each side of the four image
  // columns.
  in.zoom = 0.8;  // o = 5 on a 2:1 view: 10 columns beyond the image, padded with 0
  in.viewWidth = 80;
  ASSERT_TRUE(CaptureView((dir / "wide.csv").string(), false, src, in));
  EXPECT_EQ(ReadAll(dir / "wide.csv"),
            "0,0,0,1,2,3,4,0,0,0\r\n0,0,0,5,6,7,8,0,0,0\r\n0,0,0,9,10,11,12,0,0,0\r\n"
            "0,0,0,13,14,15,16,0,0,0\r\n");
}

TEST(CaptureThreePlanes, NamesSizesAndRowOrder) {
  // N = 6; image row r, column c holds 10 r + c (filtered) and 0x10000 * r + c (bitmap).
  const int n = 6;
  std::vector<uint16_t> filtered(n * n);
  std::vector<uint32_t> bits(n * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      filtered[r * n + c] = static_cast<uint16_t>(10 * r + c);
      // Stored bottom-up, as the display pixels are expected, while the filtered values above are
      // stored top first. The value names its image row and column in both.
      bits[(n - 1 - r) * n + c] = static_cast<uint32_t>(0x10000 * r + c);
    }
  // Width 4, height 2, depth 3, grey mode on, CSV, no rotation.
  PlaneCaptureInput in{4, 2, 3, n, filtered.data(), bits.data(), true, 2, 0};
  const fs::path dir = Folder("planes");
  const std::string base = (dir / "vol").string();
  // Plane 0: 4 x 2 from column 1, image rows 2 and 3, written top row first.
  EXPECT_EQ(CaptureThreePlanes(base, 0, in), base + "_ax.csv");
  // c0 = 1 and m = 2: i = 1 reads filtered row 6 - 1 - 3 = 2 and is written first, then i = 0
  // reads row 3.
  EXPECT_EQ(ReadAll(base + "_ax.csv"), "21,22,23,24\r\n31,32,33,34\r\n");
  // Plane 1: depth x height = 3 x 2 from column 2.
  EXPECT_EQ(CaptureThreePlanes(base, 1, in), base + "_sg.csv");
  EXPECT_EQ(ReadAll(base + "_sg.csv"), "22,23,24\r\n32,33,34\r\n");
  // Plane 2 under a quarter turn: height x depth = 2 x 3 from column 2, rows 2..4.
  in.baseRotation = 1;
  EXPECT_EQ(CaptureThreePlanes(base, 2, in), base + "_co.csv");
  // Three rows give m = 3 - 1 = 2, and i = 2, 1, 0 read filtered rows 1, 2 and 3.
  EXPECT_EQ(ReadAll(base + "_co.csv"), "12,13\r\n22,23\r\n32,33\r\n");
  // BMP: the display pixels of the same block, image row m + i as row i.
  in.baseRotation = 0;
  in.format = 1;
  EXPECT_EQ(CaptureThreePlanes(base, 0, in), base + "_ax.bmp");
  const PixelImage got = ReadBmp(base + "_ax.bmp");
  ASSERT_EQ(got.width, 4);
  ASSERT_EQ(got.height, 2);
  // Row 0 of the block reads buffer row 6 - 1 - 2 = 3, where image row 2 is stored, from column 1.
  EXPECT_EQ(got.pixels[0], 0x20001u);
  EXPECT_EQ(got.pixels[1 * 4 + 3], 0x30004u);
}

// Returns void because ASSERT_TRUE needs it; a failed write ends only this helper, not the calling
// test.
void WritePng(const fs::path& p, int w, int h, uint32_t format, const std::vector<uint8_t>& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  ASSERT_TRUE(png_image_write_to_file(&image, p.string().c_str(), 0, data.data(), 0, nullptr));
}

// A PNG signature and header of any size, without pixels: enough for the size rule.
void WritePngHeader(const fs::path& p, uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  // PNG stores its numbers with the highest byte first.
  auto be = [&](std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 255));
  };
  std::string chunk = "IHDR";
  be(chunk, w);
  be(chunk, h);
  // The length is given because the bytes include zeros, which would end a plain C string early.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  // The chunk length counts the data only, 4 + 4 + 5 bytes, and not the four letters of the type.
  be(b, 13);
  b += chunk;
  // The checksum covers the type and the data but not the length, which is why both are collected
  // in one string first.
  be(b, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()))));
  be(b, 0);
  // Reading the info stops at the first image data chunk, so its header alone is enough here.
  b += "IDAT";
  std::ofstream(p, std::ios::binary) << b;
}

TEST(Png, SizeChannelsAndBgraPixels) {
  const fs::path dir = Folder("png");
  WritePng(dir / "rgb.png", 3, 2, PNG_FORMAT_RGB, {10, 20, 30, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13});
  int w = 0, h = 0;
  EXPECT_EQ(ReadPngInfo((dir / "rgb.png").string(), &w, &h), 3);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  std::vector<uint8_t> px(3 * 2 * 4);
  ASSERT_TRUE(ReadPngImage((dir / "rgb.png").string(), px.data(), 3, 2));
  // The first pixel, red 10, green 20, blue 30, comes back in BGRA order with full alpha.
  EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{30, 20, 10, 255}));
  // The pixel count is the same, but swapped sides must still be refused.
  EXPECT_FALSE(ReadPngImage((dir / "rgb.png").string(), px.data(), 2, 3));
  std::ofstream(dir / "fake.png", std::ios::binary) << "GIF89a not a png";
  EXPECT_EQ(ReadPngInfo((dir / "fake.png").string(), &w, &h), 0);
  EXPECT_FALSE(LoadPreviewPicture((dir / "fake.png").string()).has_value());
  WritePngHeader(dir / "big.png", 6000, 4001);  // 10001 > 10000
  // The header itself reads well, so the refusal below comes from the size rule and not from a
  // damaged file.
  EXPECT_EQ(ReadPngInfo((dir / "big.png").string(), &w, &h), 4);
  EXPECT_EQ(w + h, 10001);
  EXPECT_FALSE(LoadPreviewPicture((dir / "big.png").string()).has_value());
}

// The fixed 100 x 50 client area makes the fitted rectangle predictable.
struct FakeLayer : PreviewLayer {
  std::vector<std::string> calls;
  PixelImage drawn;
  void ToTop(bool top) override { calls.push_back(top ? "top" : "bottom"); }
  void Fill(uint32_t c) override { calls.push_back("fill " + std::to_string(c)); }
  void ShowViewDecorations(bool show) override { calls.push_back(show ? "decorations" : "no decorations"); }
  int ClientWidth() const override { return 100; }
  int ClientHeight() const override { return 50; }
  void DrawImage(const PixelImage& image, int l, int t, int w, int h) override {
    drawn = image;
    calls.push_back("image " + std::to_string(l) + "," + std::to_string(t) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void DrawCaption(const std::string& text, int corner, uint32_t) override {
    calls.push_back("caption" + text + std::to_string(corner));
  }
  void DrawFrame(uint32_t) override { calls.push_back("frame"); }
};

TEST(Preview, StillAndCameraPicturesAndTheirRules) {
  const fs::path dir = Folder("preview");
  WritePng(dir / "camera.png", 2, 2, PNG_FORMAT_RGB, {0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  FakeLayer layer;
  // With the sizing flag corner 2 gets no caption. The 2 x 2 picture fits as 50 x 50, leaving 25
  // on the left.
  EXPECT_EQ(ShowPreviewImage(layer, (dir / "camera.png").string(), 0xFFFFFF, false, true), 2);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"no decorations", "top", "fill 1", "image 25,0 50x50",
                                                   "caption PREVIEW 0", "caption PREVIEW 1",
                                                   "caption PREVIEW 3", "frame"}));
  // The mask drops the alpha, which the change from black to 1 keeps.
  EXPECT_EQ(layer.drawn.pixels[0] & 0xFFFFFF, 1u);  // black stays visible on the layer
  // The upper-case extension must load too, and a title other than "camera" must give kind 1.
  fs::copy_file(dir / "camera.png", dir / "still.PNG");
  layer.calls.clear();
  EXPECT_EQ(ShowPreviewImage(layer, (dir / "still.PNG").string(), 0, true, false), 1);
  EXPECT_EQ(layer.calls.size(), 9u);  // four captions without the sizing flag
  EXPECT_EQ(layer.calls[4], "caption プレビュー 0");
  layer.calls.clear();
  EXPECT_EQ(ShowPreviewImage(layer, (dir / "missing.png").string(), 0, false, false), 0);
  // A missing file undoes the preview: the layer goes back, becomes transparent and the
  // decorations return.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"bottom", "fill 0", "decorations"}));
  EXPECT_EQ(FitPreview(200, 100, 100, 100).top, 25);
}

}  // namespace
}  // namespace volmira
