/*
 * Checks the date stamp against a fixed time and the file stamp against a real file whose
 * modification time is set back. Expected file digits are in local time, so the test builds its
 * time through mktime, the inverse of the conversion used for the stamp.
 */
#include "controls/time_stamp.h"
#include "platform/files_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(MakeDateStamp, Forms) {
  std::tm t{};
  t.tm_year = 126;  // 2026
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  struct Case {
    int c;
    const char* stamp;
  } cases[] = {{0, "260203"},  {1, "26020309"},   {2, "2602030905"}, {3, "260203090507"},
               {-1, "260203-09"}, {-3, "260203-090507"}, {9, "260203090507"}};
  for (const Case& c : cases) EXPECT_EQ(MakeDateStampAt(t, c.c), c.stamp) << c.c;
  // The current time can't be predicted, so the length alone is checked: 6 date digits, the dash
  // and 6 time digits.
  EXPECT_EQ(MakeDateStamp(-3).size(), 13u);
}

TEST(MakeFileTimeStamp, UsesTheEarlierOfCreationAndModification) {
  const platform::ScopedTempFolder temp("stamp");
  std::string path = temp.path() + "/volmira-stamp-test";
  std::ofstream(path) << "x";
  // A copied file: modified (2020-05-06 07:08 local) long before it was created here.
  std::tm when{};
  when.tm_year = 120;
  when.tm_mon = 4;
  when.tm_mday = 6;
  when.tm_hour = 7;
  when.tm_min = 8;
  // Lets mktime work out whether daylight saving applies, so hour 7 comes back as 07 in the stamp.
  when.tm_isdst = -1;
  // The first entry is the access time, the second the modification time.
  timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(MakeFileTimeStamp(path), "2005060708");
  std::remove(path.c_str());
  EXPECT_EQ(MakeFileTimeStamp(path), "");
}

}  // namespace
}  // namespace volmira
