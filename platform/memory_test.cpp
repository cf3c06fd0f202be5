#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

TEST(MemoryTest, ZeroPagesClearsExactlyItsBytes) {
  constexpr size_t kMemoryTestBuffer = size_t(4) << 20;
  struct Range {
    const char* name;
    size_t first, bytes;
  };
  // Small ranges are cleared; large ones give their pages back, with unaligned ends.
  const Range ranges[] = {
      {"empty", 1000, 0},          {"one byte", 4097, 1},
      {"a page, unaligned", 123, 4096}, {"a few pages", 8192, 5 * 4096},
      {"megabytes, unaligned", 77, (size_t(3) << 20) + 555}, {"all", 0, kMemoryTestBuffer},
  };
  for (const Range& r : ranges) {
    auto buffer = std::make_unique<uint8_t[]>(kMemoryTestBuffer);
    for (size_t i = 0; i < kMemoryTestBuffer; ++i) buffer[i] = uint8_t(i % 251 + 1);
    platform::ZeroPages(buffer.get() + r.first, r.bytes);
    size_t wrong = 0;
    for (size_t i = 0; i < kMemoryTestBuffer; ++i) {
      const bool inside = i >= r.first && i < r.first + r.bytes;
      wrong += buffer[i] != (inside ? 0 : uint8_t(i % 251 + 1));
    }
    EXPECT_EQ(wrong, 0u) << r.name;
  }
  platform::ZeroPages(nullptr, 100);  // nothing to do
}

TEST(MemoryTest, WrittenPagesAreThoseWithBytesOfTheirOwn) {
  const size_t page = platform::PageBytes(), pages = 64;
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(pages * page + page);
  // Page aligned, given back: no page written.
  uint8_t* at = buffer.get() + (page - uintptr_t(buffer.get()) % page) % page;
  platform::ZeroPages(at, pages * page);
  std::vector<bool> written = platform::WrittenPages(at, pages * page);
  ASSERT_EQ(written.size(), pages);
  if (written == std::vector<bool>(pages, true)) GTEST_SKIP() << "the system does not tell which pages are made";
  EXPECT_EQ(written, std::vector<bool>(pages, false));
  at[3 * page + 17] = 1;
  at[40 * page] = 2;
  written = platform::WrittenPages(at, pages * page);
  for (size_t i = 0; i < pages; ++i) EXPECT_EQ(written[i], i == 3 || i == 40) << i;
  // A range starting and ending inside pages counts each page it reaches once.
  EXPECT_EQ(platform::WrittenPages(at + 3 * page + 100, page), (std::vector<bool>{true, false}));
  EXPECT_TRUE(platform::WrittenPages(at, 0).empty());
}

TEST(MemoryTest, AllocateZeroedGivesZerosEvenWhereMemoryIsReused) {
  struct Case {
    const char* name;
    size_t bytes;
    bool scattered;
  };
  // Small and large, plain and on large pages (rounded up past its end), and one large page
  // and a byte.
  const Case cases[] = {{"a byte", 1, true},          {"a few pages", 5 * 4096 + 3, false},
                        {"megabytes", size_t(3) << 20, false}, {"just large", size_t(1) << 20, true},
                        {"scattered", (size_t(6) << 20) + 777, true}, {"a large page and a byte", (size_t(2) << 20) + 1, true}};
  for (const Case& c : cases)
    for (int round = 0; round < 2; ++round) {
      auto* buffer = static_cast<uint8_t*>(platform::AllocateZeroed(c.bytes, c.scattered));
      ASSERT_NE(buffer, nullptr) << c.name;
      size_t wrong = 0;
      for (size_t i = 0; i < c.bytes; ++i) wrong += buffer[i] != 0;
      EXPECT_EQ(wrong, 0u) << c.name << ", round " << round;
      // Written all over, so that the second round may be given the same memory back.
      for (size_t i = 0; i < c.bytes; ++i) buffer[i] = uint8_t(i % 251 + 1);
      std::free(buffer);
    }
}

}  // namespace
