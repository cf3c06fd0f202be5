/*
 * Writes and reads JPEG files through libjpeg. Each public read or write clears the thread's error
 * text, opens the file and hands the raw stream to a helper that drives the library. When the
 * library meets a fatal error, its callback stores the message and jumps back into that helper,
 * which destroys the library object and reports failure. Objects with destructors, such as the
 * stream owner, the replacement file and the row buffer, therefore live in the public functions,
 * outside the reach of the jump. A written file takes its final place only after encoding has
 * succeeded and Commit is called.
 */
#include "controls/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "controls/replace_file.h"
#include "platform/files.h"

namespace volmira {

namespace {

// One text per thread, so calls on different threads do not overwrite each other's message.
// JpegErrorText returns a reference to it, so a caller who needs the text beyond the next call
// must copy it.
thread_local std::string lastError;

// An error manager that jumps back to the caller instead of ending the process. A premature
// end of the data (the library only warns and pads the image) counts as an error too, so that
// a truncated file is not taken for a good one.
struct ErrorManager {
  // Must stay the first member: the library only knows the address of this part, and the callbacks
  // cast that address back to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated = false;
};

// format_message expects a buffer of at least JMSG_LENGTH_MAX characters.
void RecordMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  lastError = text;
}

// libjpeg requires that error_exit does not return, as its code would carry on in a broken state.
// The message is recorded first, because the helper destroys the object after the jump.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  RecordMessage(cinfo);
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Negative levels are warnings. Only the premature end is remembered; other warnings are dropped
// and decoding continues.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
    RecordMessage(cinfo);
  }
}

// jpeg_std_error fills in every callback, so the two replacements have to be set after it.
void InstallErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.emit_message = EmitMessage;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The library calls below run in functions that hold no C++ objects, so that a jump back
// from the error manager skips no destructor.

bool Encode(std::FILE* file, int width, int height, const std::uint8_t* pixels, int q,
            const char* comment, std::uint8_t* row) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = &err.base;
  InstallErrorManager(err);
  // Set before the first library call, since any of them may jump. setjmp returns 0 on the way in
  // and 1 when ErrorExit comes back here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  // The sign of q picks the format and its size the quality: 95 is colour at 95, -90 is grey at
  // 90, and 1, 0 or -1 keep the default quality.
  const bool grey = q <= 0;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set before; they also reset the quality, so
  // that is set after.
  jpeg_set_defaults(&cinfo);
  const int quality = q < 0 ? -q : q;
  if (quality > 1) jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // The library accepts extra markers only between jpeg_start_compress and the first row. An empty
  // string still writes a marker, while null writes none.
  if (comment)
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                      static_cast<unsigned>(std::strlen(comment)));
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::size_t y = cinfo.next_scanline;
    JSAMPROW rows[1];
    if (grey) {
      // The library's row type is not const, but it only reads from the row when compressing, so
      // grey rows are passed without a copy.
      rows[0] = const_cast<JSAMPROW>(pixels + y * static_cast<std::size_t>(width));
    } else {
      const std::uint8_t* src = pixels + y * static_cast<std::size_t>(width) * 4;
      for (int x = 0; x < width; ++x) {
        row[3 * x] = src[4 * x + 2];  // the system's pixels are blue-low; JPEG is R, G, B
        row[3 * x + 1] = src[4 * x + 1];
        row[3 * x + 2] = src[4 * x];
      }
      rows[0] = row;
    }
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

enum class DecodeResult { Ok, Failed, TooLarge };

DecodeResult Decode(std::FILE* file, std::uint8_t* buffer, std::size_t capacity, bool four,
                    int scale) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = &err.base;
  InstallErrorManager(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::Failed;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // These three settings favour speed over exactness, so decoded values can differ slightly from
  // those of other decoders.
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  if (scale > 1) cinfo.scale_denom = static_cast<unsigned>(scale);
  // Works out the scaled size before decoding starts, so the buffer is checked before a row is
  // written. A 64 x 32 image at scale 4 becomes 16 x 8 and needs 128 bytes, or 512 with four set.
  jpeg_calc_output_dimensions(&cinfo);
  const std::size_t w = cinfo.output_width;
  const std::size_t need = w * cinfo.output_height * (four ? 4 : 1);
  if (need > capacity || !buffer) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::TooLarge;
  }
  jpeg_start_decompress(&cinfo);
  const int components = cinfo.output_components;
  // The row comes from the library's own image pool, so destroying the object frees it, even after
  // a jump.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                              JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(w * components), 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::size_t r = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    const JSAMPLE* s = row[0];
    if (components == 3) {
      for (std::size_t x = 0; x < w; ++x) {
        // Summed as int, so three samples of 255 do not overflow. The division rounds down: 255,
        // 0, 0 gives 85.
        const int sum = s[3 * x] + s[3 * x + 1] + s[3 * x + 2];
        if (four) {
          std::uint8_t* d = buffer + (r * w + x) * 4;
          // The file's red, green, blue order is turned round to the blue-low order of the
          // buffers, the reverse of what Encode does.
          d[0] = s[3 * x + 2];
          d[1] = s[3 * x + 1];
          d[2] = s[3 * x];
          d[3] = static_cast<std::uint8_t>(sum / 3);
        } else {
          buffer[r * w + x] = static_cast<std::uint8_t>(sum / 3);
        }
      }
    } else if (components == 1) {
      for (std::size_t x = 0; x < w; ++x) {
        if (four) std::memset(buffer + (r * w + x) * 4, s[x], 4);
        else buffer[r * w + x] = s[x];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // A cut-off file decodes to the end with padded rows, so it is judged only here; by then the
  // buffer has already been overwritten.
  return err.truncated ? DecodeResult::Failed : DecodeResult::Ok;
}

int ReadHeader(std::FILE* file, int* width, int* height, char* comment, int commentSize) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = &err.base;
  InstallErrorManager(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  // Has to come before jpeg_read_header, which is when markers are met and kept or skipped.
  jpeg_save_markers(&cinfo, JPEG_COM, 60);
  jpeg_read_header(&cinfo, TRUE);
  // Reached only when the header was read, so on failure the caller's values stay as they were.
  if (width) *width = static_cast<int>(cinfo.image_width);
  if (height) *height = static_cast<int>(cinfo.image_height);
  if (comment && commentSize > 0) {
    // Takes the first comment marker only. Its data has no terminating zero, so one is added: with
    // commentSize 10, at most 9 bytes are copied. Without a marker the buffer is left alone.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
      if (m->marker != JPEG_COM) continue;
      std::size_t n = m->data_length;
      const std::size_t room = static_cast<std::size_t>(commentSize - 1);
      if (n > room) n = room;
      std::memcpy(comment, m->data, n);
      comment[n] = '\0';
      break;
    }
  }
  // Read before the object holding it is destroyed.
  const int components = cinfo.num_components;
  jpeg_destroy_decompress(&cinfo);
  return components;
}

}  // namespace

const std::string& JpegErrorText() { return lastError; }

int WriteJpegFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  int q, const char* comment) {
  lastError.clear();
  if (width <= 0 || height <= 0 || !pixels) {
    lastError = "empty image";
    return 0;
  }
  ReplaceFile out(path);
  std::FILE* file = out.Open();
  if (!file) {
    lastError = "cannot create " + path;
    return 0;
  }
  // Scratch space for one colour row of 3 bytes a pixel. It is owned here because a jump inside
  // Encode would skip its destructor there.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  if (!Encode(file, width, height, pixels, q, comment, row.data())) return 0;  // temp removed
  // Until this succeeds, an existing file at the path keeps its old content.
  if (!out.Commit()) {
    lastError = "cannot write " + path;
    return 0;
  }
  return 1;
}

int SaveJpegFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                 const std::string& comment) {
  // q = 1 selects colour but is too small to count as a quality, so the default applies.
  return WriteJpegFile(path, width, height, pixels, 1, comment.c_str());
}

int ReadJpegFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity, bool four,
                 int scale) {
  lastError.clear();
  UniqueFile file(platform::OpenRegularStream(path));
  if (!file) {
    lastError = "cannot open " + path;
    return 0;
  }
  switch (Decode(file.get(), buffer, capacity, four, scale)) {
    case DecodeResult::Ok:
      return 1;
    case DecodeResult::TooLarge:
      // The library raised no error in this case, so the text is set here. For Failed, the
      // callbacks have already stored theirs.
      lastError = "the image is larger than its buffer: " + path;
      return 0;
    case DecodeResult::Failed:
      break;
  }
  return 0;
}

int ReadJpegHeader(const std::string& path, int* width, int* height, char* comment,
                   int commentSize) {
  lastError.clear();
  UniqueFile file(platform::OpenRegularStream(path));
  if (!file) {
    lastError = "cannot open " + path;
    return 0;
  }
  return ReadHeader(file.get(), width, height, comment, commentSize);
}

}  // namespace volmira
