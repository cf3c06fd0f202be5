/*
 * Checks the size estimate on small volumes whose histograms can be worked out by hand, then
 * against a file really written. The volumes lie in memory and reach EstimateCompression through
 * FromMemory; its result goes on to ChooseCutLevel. The last test hands the chosen cut and scale
 * to ConverterCodec and compares sizes.
 */
#include "plugins/convexa/compression_estimate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugins/convexa/converter_codec.h"
#include "tools/sample_data.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"

namespace {

EstimateSliceSource FromMemory(const std::vector<uint16_t>& v, uint32_t x, uint32_t y) {
  // The vector is captured by reference and must outlive the returned source. Slice k starts k * x
  // * y values in, and each value takes two bytes.
  return [&v, x, y](uint32_t k, uint16_t* out) {
    std::memcpy(out, v.data() + size_t(k) * x * y, size_t(x) * y * 2);
    return true;
  };
}

TEST(CompressionEstimateTest, ScaleFollowsTheReferenceLevel) {
  struct Case {
    uint16_t peak;
    int lvShift;
    uint16_t scale;
  };
  // 100 x 100 voxels of which a hundredth are the peak: the 99.99 % level is the peak.
  for (const Case& c : {Case{600, 4, 1000}, Case{4000, 4, 4000}, Case{4000, -1, 1000}}) {
    std::vector<uint16_t> v(10000, 10);
    for (size_t i = 0; i < v.size(); i += 100) v[i] = c.peak;
    CompressionEstimate previous, result;
    ASSERT_TRUE(EstimateCompression(100, 100, 1, false, c.lvShift, FromMemory(v, 100, 100),
                                    previous, result));
    EXPECT_EQ(c.peak, result.levels[4]);
    EXPECT_EQ(c.scale, result.scale) << c.peak << " " << c.lvShift;
  }
}

TEST(CompressionEstimateTest, SamplingStepAndSignedValues) {
  std::vector<uint16_t> v(1001 * 1000, 0x8001);  // negative as signed
  CompressionEstimate previous, result;
  ASSERT_TRUE(EstimateCompression(1001, 1000, 1, true, -1, FromMemory(v, 1001, 1000), previous,
                                  result));
  // 1001000 values / 1000000 + 1 gives step 2, so every second value is sampled: 500500.
  EXPECT_EQ(2u, result.step);
  EXPECT_EQ(500500u, result.samples);
  // 0x8001 is 32769, which counts as 0 in signed data.
  EXPECT_EQ(result.samples, result.zeros);
  EXPECT_EQ(0u, result.levels[4]);
  EXPECT_DOUBLE_EQ(100.0, result.shares[0]);
  // All zero: lossless at any size; 50 % means no zero runs.
  EXPECT_EQ("Lossless", ChooseCutLevel(result, 1).english);
  const CutChoice none = ChooseCutLevel(result, 50);
  EXPECT_FALSE(none.zeroRuns);
  EXPECT_EQ("No ZRL", none.english);
}

TEST(CompressionEstimateTest, ClassesEndWhereTheEncoderSwitches) {
  std::vector<uint16_t> v = {0, 199, 200, 13511, 13512, 13767, 13768, 60000};
  CompressionEstimate previous, result;
  // With -1 the scale is 1000, so scaled and raw values are equal and the class limits can be
  // tested directly.
  ASSERT_TRUE(EstimateCompression(8, 1, 1, false, -1, FromMemory(v, 8, 1), previous, result));
  EXPECT_EQ(1u, result.zeros);
  EXPECT_EQ(1u, result.one);
  EXPECT_EQ(2u, result.two);
  EXPECT_EQ(4u, result.three);
}

TEST(CompressionEstimateTest, CutLevelIsWrittenInRawUnits) {
  std::vector<uint16_t> v(10000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i % 100) * 4);
  // One outlier sets the scale to 3999 while the other values stay at 396 or below.
  v[1] = 3999;
  CompressionEstimate previous, result;
  ASSERT_TRUE(EstimateCompression(100, 100, 1, false, 4, FromMemory(v, 100, 100), previous, result));
  ASSERT_EQ(3999, result.scale);
  // Expected sizes are twice the percentage, so the limit is 20. Level 81 gives 20.03, level 82
  // gives 19.03 and is chosen; its low cut is 82 * 3999 / 1000 = 327.
  const CutChoice choice = ChooseCutLevel(result, 10);
  ASSERT_TRUE(choice.found);
  ASSERT_GT(choice.level, 0);
  EXPECT_EQ(uint16_t(choice.level * 3999 / 1000), choice.lowCut);
  EXPECT_EQ(std::to_string(choice.level) + "  (" + std::to_string(choice.lowCut) + ")",
            choice.english);
}

TEST(CompressionEstimateTest, PredictedSizeMatchesTheWrittenFileOnSampleData) {
  ScratchFolder folder;
  sample_data::Options options;
  const auto volume = sample_data::MakePhantom(options, 797);
  const uint32_t x = options.width, y = options.height, z = options.depth;
  WriteBytes(folder.File("scan.raw"),
             std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(volume.data()),
                                  reinterpret_cast<const uint8_t*>(volume.data()) + volume.size() * 2));
  // 50 is left out because it turns zero runs off, while the expected sizes include them.
  for (int percent : {1, 10, 20, 45}) {
    SCOPED_TRACE(percent);
    CompressionEstimate previous, result;
    ASSERT_TRUE(EstimateCompression(x, y, z, true, 2, FromMemory(volume, x, y), previous, result));
    const CutChoice choice = ChooseCutLevel(result, percent);
    if (!choice.found) continue;
    ConverterCodec codec(2);
    // The header must carry the scale and low cut of the estimate, or the two sizes would describe
    // different encodings.
    codec.InitHeader(uint16_t(x), uint16_t(y), uint16_t(z), result.scale, choice.lowCut);
    SilentReporter reporter;
    ASSERT_TRUE(codec.Compress(folder.File("scan.raw"), folder.File("scan.kdz"), true,
                               choice.zeroRuns, reporter));
    const double written = double(ReadBytes(folder.File("scan.kdz")).size()) * 100 /
                           double(volume.size() * 2);
    // Halved because expected holds twice the percentage; the tolerance is two percentage points
    // of the raw size.
    EXPECT_NEAR(result.expected[size_t(choice.level)] / 2, written, 2.0);
  }
}

}  // namespace
