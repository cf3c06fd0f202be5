// JPEG files through libjpeg (the IJG 6b interface of Debian's libjpeg62-turbo): writing
// 32-bit or grey buffers with a comment marker, reading pixels, reading size and comment.
// Errors inside the library come back as a failed result with a message (JpegErrorText);
// the process never ends on a damaged file, and a failed write leaves no file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace volmira {

// pixels: q > 0 colour, 4 bytes a pixel, blue in the lowest byte like every 32-bit buffer of
// the system (written as the file's red, green, blue);
// q <= 0 grey, 1 byte a pixel. Top row first. |q| > 1 sets the quality, else the library's
// default. comment may be null. 1 when written, 0 on any failure.
int WriteJpegFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  int q, const char* comment);

// Colour at the library's default quality.
int SaveJpegFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                 const std::string& comment);

// Decodes into buffer (capacity bytes): four set, 4 bytes a pixel (colour: blue, green, red
// and their average; grey: the sample four times); four clear, 1 byte a pixel (the average or
// the sample). scale 2, 4 or 8 gives 1/scale of the size. 1 when read, 0 on failure (a file
// that cannot be opened, a damaged or truncated file, an image larger than the buffer).
int ReadJpegFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity, bool four,
                 int scale);

// Size and comment (at most 60 bytes kept, copied into at most commentSize - 1 bytes plus a
// terminating zero). Returns the component count, 0 on failure.
int ReadJpegHeader(const std::string& path, int* width, int* height, char* comment,
                   int commentSize);

// What went wrong in the last failed call of this thread.
const std::string& JpegErrorText();

}  // namespace volmira
