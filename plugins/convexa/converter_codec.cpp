/*
 * Wraps the kdz codec for the converter, turning each failure into an error text and a separate
 * stopped flag. The header inside codec_ links the calls: CheckHeader or InitHeader must set it
 * before Decompress or Compress takes the volume's dimensions from it.
 */
#include "plugins/convexa/converter_codec.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "viewer/data/load_reporter.h"

void ConverterCodec::InitHeader(uint16_t x, uint16_t y, uint16_t z, uint16_t scale,
                                uint16_t lowCut) {
  codec_.InitHeader(0, x, y, z, scale, lowCut);
  // Four bytes, so the terminating zero is copied too.
  std::memcpy(codec_.header().version2, "001", 4);
}

bool ConverterCodec::CheckHeader(const std::string& path) {
  errorText_.clear();
  stopped_ = false;
  std::FILE* f = platform::OpenRegularStream(path);
  if (!f) {
    errorText_ = "KDZ Read-Open Error";
    return false;
  }
  KdzHeader& h = codec_.header();
  // Cleared first, so a short file leaves zeros and not fields of an earlier header.
  std::memset(&h, 0, sizeof h);
  const size_t got = std::fread(&h, 1, sizeof h, f);
  std::fclose(f);
  // Eight bytes include the zero after the seven letters. Checks run front to back and the first
  // failure names the error; strnlen bounds the version, which may lack a terminator.
  if (std::memcmp(h.identifier1, "ZEMBRIK", 8) != 0 || got < 8)
    errorText_ = "MAGIC0 is not ZEMBRIK";
  else if (std::memcmp(h.identifier2, "KDZDATA", 8) != 0 || got < 16)
    errorText_ = "MAGIC1 is not KDZDATA";
  else if (got < 20 || std::atoi(std::string(h.version, strnlen(h.version, 4)).c_str()) != 1)
    errorText_ = "Unsupported Version";
  else if (got < sizeof h || h.x == 0 || h.y == 0 || h.z == 0)
    errorText_ = "Volume size error";
  return errorText_.empty();
}

bool ConverterCodec::Decompress(const std::string& path, uint16_t* destination,
                                LoadReporter& reporter) {
  errorText_.clear();
  const KdzHeader h = codec_.header();
  stopped_ = false;
  if (codec_.ReadVolume(path, destination, h.x, h.y, h.z, false, reporter)) return true;
  // A stop also makes ReadVolume fail; the flag lets the caller tell it from an error.
  stopped_ = reporter.StopRequested();
  errorText_ = codec_.errorText();
  return false;
}

bool ConverterCodec::Compress(const std::string& rawPath, const std::string& kdzPath,
                              bool signedData, bool zeroRuns, LoadReporter& reporter) {
  errorText_.clear();
  stopped_ = false;
  const KdzHeader header = codec_.header();
  const uint64_t sliceValues = uint64_t(header.x) * header.y;
  const int raw = platform::OpenRegularFile(rawPath);
  if (raw < 0) {
    errorText_ = "RAW Read-Open Error";
    return false;
  }
  // The source runs on the coding workers, each reading its own slice by a positional read.
  const KdzSliceSource source = [&](uint32_t k, uint16_t* values) {
    const uint64_t bytes = sliceValues * 2;
    // For 512 x 512 values a slice has 524288 bytes, so slice 3 starts at 1572864. A short read
    // fails the slice.
    if (platform::ReadFileAt(raw, uint64_t(k) * bytes, values, bytes) != bytes) return false;
    if (signedData)
      for (uint64_t i = 0; i < sliceValues; ++i)
        if (values[i] >= 32768) values[i] = 0;
    return true;
  };
  // The source reads through raw, so the descriptor may be closed only after WriteVolume returns.
  const bool written = codec_.WriteVolume(kdzPath, source, header, reporter, zeroRuns);
  ::close(raw);
  if (written) return true;
  stopped_ = reporter.StopRequested();
  const std::string& text = codec_.errorText();
  // Matched by exact wording: a message changed in the codec would pass through untranslated.
  errorText_ = text == "KDZファイルのライトオープンに失敗しました." ? "KDZ Write-Open Error"
               : text == "ボリュームの読み込みに失敗しました."    ? "RAW Read Error"
                                                                   : text;
  return false;
}
