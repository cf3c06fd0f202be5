#pragma once
// The converter's form of the kdz codec: the viewer's KdzCodec does the coding; this adds
// what the converter does differently. Its header carries "001" as second version and 0 in
// byte 34 (the signed switch still turns values of 32768 and more into 0, but as a parameter
// of the write, not as the stored flag); it can write without zero runs; it checks a header
// with English texts; and it compresses a raw file slice by slice. Progress and stop come
// from the reporter: a stopped compression leaves no file, a stopped decompression fails.

#include <cstdint>
#include <string>

#include "viewer/data/kdz_codec.h"

class LoadReporter;

class ConverterCodec {
 public:
  explicit ConverterCodec(int workerCount) : codec_(workerCount) {}

  // The header image of a compression: identifiers, "001", "001", the numbers, byte 34 0.
  void InitHeader(uint16_t x, uint16_t y, uint16_t z, uint16_t scale, uint16_t lowCut);
  KdzHeader& header() { return codec_.header(); }

  // Reads the 40 header bytes into the header image (also when a check fails) and checks
  // them: "KDZ Read-Open Error", "MAGIC0 is not ZEMBRIK", "MAGIC1 is not KDZDATA",
  // "Unsupported Version", "Volume size error".
  bool CheckHeader(const std::string& path);
  // The whole file into x*y*z values of the header image that CheckHeader has just read.
  bool Decompress(const std::string& path, uint16_t* destination, LoadReporter& reporter);
  // A headerless raw file of the header image's x*y*z values into a kdz file. With
  // `signedData` values of 32768 and more are coded as 0.
  bool Compress(const std::string& rawPath, const std::string& kdzPath, bool signedData,
                bool zeroRuns, LoadReporter& reporter);

  // The last failure's text ("" after a success); stopped() tells a stop from a failure.
  const std::string& errorText() const { return errorText_; }
  bool stopped() const { return stopped_; }
  // The errno of a compression whose kdz file could not be created or written (a full disk, a
  // read-only folder); 0 for any other end.
  int writeError() const { return codec_.writeError(); }

 private:
  KdzCodec codec_;
  std::string errorText_;
  bool stopped_ = false;
};
