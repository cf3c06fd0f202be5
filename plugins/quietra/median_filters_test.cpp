// The median pipelines against a plain reference median with the window clamped at the faces,
// on random volumes of awkward sizes, with one and several workers; and the cases a user
// sees at once: a constant volume, a lone bright voxel, signed data.
#include "plugins/quietra/median_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace volmira::quietra {
namespace {

// Voxels lie x fastest, then y, then z. Each size must be at least 1, since std::clamp needs an
// upper bound that is not below the lower one.
struct Volume {
  int w, h, d;
  std::vector<uint16_t> v;
  // Reads with the window rule the filters promise: a coordinate outside is moved to the nearest
  // face, so at(-1, y, z) gives the value of at(0, y, z). The reference needs no border cases of
  // its own.
  uint16_t at(int x, int y, int z) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    z = std::clamp(z, 0, d - 1);
    // The size_t cast comes first so that the whole product is formed in size_t. In a 5 x 4 x 4
    // volume, (1, 1, 1) is at (1 * 4 + 1) * 5 + 1 = 26.
    return v[(size_t(z) * h + y) * w + x];
  }
};

// Takes the values by copy because nth_element reorders them. The list must not be empty; the
// windows here hold 3, 9 or 27 values, so index size / 2 (1, 4 or 13) is the exact middle.
uint16_t MedianOf(std::vector<uint16_t> values, bool signedValues) {
  const auto middle = values.begin() + values.size() / 2;
  if (signedValues)
    std::nth_element(values.begin(), middle, values.end(),
                     [](uint16_t a, uint16_t b) { return int16_t(a) < int16_t(b); });
  else
    std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Computes the expected volume voxel by voxel, with no shared buffers, workers or key flipping, so
// that it has little in common with the code it checks.
Volume Reference(const Volume& in, bool highSpeed, bool signedValues) {
  Volume out = in;
  Volume z = in;
  // The depth medians go to a volume of their own: written back into the input, slice k would
  // already be changed when slice k + 1 reads it as its neighbour.
  if (highSpeed)
    for (int k = 0; k < in.d; ++k)
      for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
          z.v[(size_t(k) * in.h + y) * in.w + x] =
              MedianOf({in.at(x, y, k - 1), in.at(x, y, k), in.at(x, y, k + 1)}, signedValues);
  for (int k = 0; k < in.d; ++k)
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x) {
        std::vector<uint16_t> window;
        // For the fast form the depth loop shrinks to dz = 0, as depth has been dealt with above:
        // 9 values from z instead of 27 from the input.
        for (int dz = highSpeed ? 0 : -1; dz <= (highSpeed ? 0 : 1); ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              window.push_back(highSpeed ? z.at(x + dx, y + dy, k) : in.at(x + dx, y + dy, k + dz));
        out.v[(size_t(k) * in.h + y) * in.w + x] = MedianOf(window, signedValues);
      }
  return out;
}

// Runs a volume through the slice interface. Of d slices, d - 1 come from Push and the last from
// Finish; with d = 1 the only slice comes from Finish.
Volume Filter(const Volume& in, bool highSpeed, bool signedValues, int workers) {
  MedianPipeline pipeline(in.w, in.h, highSpeed, signedValues, workers);
  Volume out = in;
  const size_t n = size_t(in.w) * in.h;
  size_t written = 0;
  auto take = [&](const uint16_t* slice) {
    // Stops a surplus slice from being copied past the end of out. ASSERT leaves only this lambda,
    // not the function around it.
    ASSERT_LT(written, size_t(in.d));
    std::copy(slice, slice + n, out.v.begin() + written * n);
    ++written;
  };
  for (int k = 0; k < in.d; ++k) {
    // NextInput is asked anew for each slice, because the buffer it gives moves on with every
    // Push.
    std::copy(in.v.begin() + k * n, in.v.begin() + (k + 1) * n, pipeline.NextInput());
    if (const uint16_t* s = pipeline.Push()) take(s);
  }
  take(pipeline.Finish());
  // A missing slice must be caught by count: out began as a copy of the input, so its place would
  // hold plausible values.
  EXPECT_EQ(written, size_t(in.d));
  return out;
}

// The maximum is inclusive, and the seed makes a failure repeatable. A small maximum gives many
// equal values, a large one few.
Volume Random(int w, int h, int d, uint32_t seed, int maximum) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, maximum);
  Volume v{w, h, d, std::vector<uint16_t>(size_t(w) * h * d)};
  for (auto& x : v.v) x = uint16_t(value(random));
  return v;
}

TEST(MedianFilters, EqualTheReferenceMedianInsideAndOnTheBorders) {
  struct Case { int w, h, d, workers; };
  // Sizes of 1 and 2 make the clamped window meet both faces at once, and 36 workers on 11 rows
  // leave more workers than rows.
  const Case cases[] = {{9, 10, 6, 3}, {7, 5, 1, 1}, {1, 1, 4, 2}, {2, 8, 2, 4},
                        {16, 3, 5, 8}, {5, 2, 3, 1}, {13, 11, 7, 36}, {600, 4, 3, 2}};
  uint32_t seed = 1;
  for (const Case& c : cases)
    for (bool highSpeed : {false, true})
      for (int maximum : {3, 65535}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d << " workers "
                                        << c.workers << " fast " << highSpeed << " max " << maximum);
        const Volume in = Random(c.w, c.h, c.d, seed++, maximum);
        EXPECT_EQ(Filter(in, highSpeed, false, c.workers).v, Reference(in, highSpeed, false).v);
      }
}

TEST(MedianFilters, ThePlainAndTheVectorFormAgree) {
  // Widths around the sixteen-voxel steps and the 256-voxel blocks, signed and unsigned.
  uint32_t seed = 40;
  for (int w : {1, 2, 3, 15, 16, 17, 33, 255, 256, 257, 530})
    for (bool signedValues : {false, true}) {
      SCOPED_TRACE(testing::Message() << "width " << w << " signed " << signedValues);
      const int h = 5;
      const Volume in = Random(w, h, 3, seed++, 65535);
      const size_t n = size_t(w) * h;
      const uint16_t* s = in.v.data();
      std::vector<uint16_t> plain(n), vector(n);
      const uint16_t flip = RankFlip(signedValues);
      // The three slices are passed as before, at and after, so the result belongs to slice 1
      // alone; hence the offset n into the reference below.
      Median27Worker(s, s + n, s + 2 * n, plain.data(), w, h, 0, h, flip, false);
      Median27Worker(s, s + n, s + 2 * n, vector.data(), w, h, 0, h, flip, true);
      EXPECT_EQ(plain, vector);
      // Two forms could agree and both be wrong, so the plain one is also held against the
      // reference.
      const Volume expected = Reference(in, false, signedValues);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), expected.v.begin() + n));
    }
}

TEST(MedianFilters, RankSignedDataAsSigned) {
  // -3, 5, -1 in a row: the middle voxel's median is -1 ranked signed, -3 ranked unsigned.
  const Volume in{3, 1, 1, {uint16_t(int16_t(-3)), 5, uint16_t(int16_t(-1))}};
  for (bool highSpeed : {false, true}) EXPECT_EQ(int16_t(Filter(in, highSpeed, true, 1).v[1]), -1);
  const Volume random = Random(7, 6, 5, 99, 65535);
  for (bool highSpeed : {false, true}) {
    EXPECT_EQ(Filter(random, highSpeed, true, 3).v, Reference(random, highSpeed, true).v);
  }
}

TEST(MedianFilters, ConstantStaysConstantAndALoneBrightVoxelVanishes) {
  for (bool highSpeed : {false, true}) {
    const Volume constant{5, 4, 4, std::vector<uint16_t>(5 * 4 * 4, 1234)};
    EXPECT_EQ(Filter(constant, highSpeed, false, 3).v, constant.v);
    // The bright voxel in each slice in turn, corners and faces included.
    for (size_t at : {size_t(0), size_t(5 * 4 + 6), size_t(5 * 4 * 4 - 1)}) {
      Volume bright{5, 4, 4, std::vector<uint16_t>(5 * 4 * 4, 0)};
      bright.v[at] = 1000;
      const Volume out = Filter(bright, highSpeed, false, 2);
      EXPECT_EQ(std::count(out.v.begin(), out.v.end(), 0), long(out.v.size())) << at;
    }
  }
}

// The whole volume run, rows moved by the workers or whole slices by the caller, against the
// slice pipeline; blocks of a few slices, so that the depths cross the blocks, and heights of
// a few bands meet the bands' edges and the volume's faces.
TEST(MedianFilters, TheVolumeRunGivesTheSlicePipelinesSlices) {
  struct Case { int w, h, d, workers; bool rows; size_t blockBytes; };
  // A 1024 x 512 slice takes 1 MiB, so 8 << 20 holds eight slices and depth 19 needs several
  // blocks. A blockBytes of 1 asks for less than one slice and tests the minimum of two; 32 << 20
  // holds the whole 33 x 70 x 12 volume.
  const Case cases[] = {{1024, 512, 19, 8, true, 8 << 20}, {1024, 512, 17, 3, false, 8 << 20},
                        {1024, 512, 9, 1, true, 8 << 20},  {13, 11, 7, 4, true, 13 * 11 * 2 * 3},
                        {7, 5, 1, 2, false, 1},             {600, 4, 3, 36, true, 1},
                        {33, 70, 12, 8, false, 33 * 70 * 2 * 5}, {33, 70, 12, 8, true, 32 << 20}};
  uint32_t seed = 70;
  for (const Case& c : cases)
    for (bool highSpeed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d << " workers " << c.workers
                                      << " rows " << c.rows << " fast " << highSpeed);
      const Volume in = Random(c.w, c.h, c.d, seed++, 65535);
      const size_t n = size_t(c.w) * c.h;
      std::vector<uint16_t> out(in.v.size(), 1);
      std::vector<uint32_t> before;
      MedianVolumeIo io;
      io.blockBytes = c.blockBytes;
      io.beforeSlice = [&](uint32_t z) {
        before.push_back(z);
        return true;
      };
      if (c.rows) {
        // Workers may run this at the same time; it only reads the shared volume and fills the
        // rows it was handed.
        io.readRows = [&](uint32_t z, int y0, int y1, uint16_t* rows) {
          std::copy_n(in.v.begin() + ptrdiff_t(z * n + size_t(y0) * c.w), size_t(y1 - y0) * c.w, rows);
          return true;
        };
        // Simultaneous calls cover distinct rows, so their copies into out never overlap and need
        // no lock.
        io.writeRows = [&](uint32_t z, int y0, int y1, const uint16_t* rows) {
          std::copy_n(rows, size_t(y1 - y0) * c.w, out.begin() + ptrdiff_t(z * n + size_t(y0) * c.w));
          return true;
        };
      } else {
        io.readSlice = [&](uint32_t z, uint16_t* slice) {
          std::copy_n(in.v.begin() + ptrdiff_t(z * n), n, slice);
          return true;
        };
        uint32_t next = 0;
        // The counter is captured by value and kept inside the lambda, since the variable itself
        // ends with this branch, before FilterVolume runs.
        io.writeSlice = [&, next](uint32_t z, const uint16_t* slice) mutable {
          EXPECT_EQ(z, next++);  // in order
          std::copy_n(slice, n, out.begin() + ptrdiff_t(z * n));
          return true;
        };
      }
      MedianPipeline pipeline(c.w, c.h, highSpeed, false, c.workers);
      EXPECT_TRUE(pipeline.FilterVolume(uint32_t(c.d), io));
      EXPECT_EQ(out, Filter(in, highSpeed, false, 1).v);
      std::vector<uint32_t> order(size_t(c.d));
      for (size_t z = 0; z < order.size(); ++z) order[z] = uint32_t(z);
      EXPECT_EQ(before, order);  // every slice once, in order, before it is read
    }
}

TEST(MedianFilters, TheVolumeRunEndsAtAFailedMoveOrAStop) {
  const Volume in = Random(1024, 512, 20, 5, 4095);
  const size_t n = size_t(in.w) * in.h;
  for (int failAt : {0, 1, 2}) {  // a read, a write, a stop
    SCOPED_TRACE(failAt);
    MedianVolumeIo io;
    io.blockBytes = 4 << 20;
    uint32_t asked = 0;
    // The first eleven calls say yes and the twelfth, for slice 11, says stop. In the other two
    // cases the counter is not touched.
    io.beforeSlice = [&](uint32_t) { return failAt != 2 || ++asked < 12; };
    io.readRows = [&](uint32_t z, int y0, int y1, uint16_t* rows) {
      std::copy_n(in.v.begin() + ptrdiff_t(z * n + size_t(y0) * in.w), size_t(y1 - y0) * in.w, rows);
      // The rows are filled in even for the failing slice 13, so only the returned false can end
      // the run.
      return failAt != 0 || z != 13;
    };
    io.writeRows = [&](uint32_t z, int, int, const uint16_t*) { return failAt != 1 || z != 5; };
    MedianPipeline pipeline(in.w, in.h, false, false, 4);
    EXPECT_FALSE(pipeline.FilterVolume(uint32_t(in.d), io));
    if (failAt == 2) {
      EXPECT_EQ(asked, 12u);  // nothing asked after the stop
    }
  }
}

}  // namespace
}  // namespace volmira::quietra
