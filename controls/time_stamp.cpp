/*
 * Turns local times into strings of two-digit groups, either for a given or current time or for a
 * file. MakeDateStamp reads the clock and leaves the formatting to MakeDateStampAt.
 */
#include "controls/time_stamp.h"

#include <algorithm>

#include "controls/text_format.h"
#include "platform/files.h"

namespace volmira {

std::string MakeDateStampAt(const std::tm& t, int c) {
  // tm_year counts from 1900 and tm_mon from 0, so year 126 gives 26 and month 1 gives 02.
  std::string text = FormatText("%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday);
  if (c < 0) {
    text += "-";
    // Once the dash is added the sign has done its work, so -3 passes the same thresholds as 3.
    c = -c;
  }
  if (c >= 1) text += FormatText("%02d", t.tm_hour);
  if (c >= 2) text += FormatText("%02d", t.tm_min);
  if (c >= 3) text += FormatText("%02d", t.tm_sec);
  return text;
}

std::string MakeDateStamp(int c) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MakeDateStampAt(local, c);
}

std::string MakeFileTimeStamp(const std::string& path) {
  std::optional<platform::FileTimes> times = platform::GetFileTimes(path);
  if (!times) return {};
  std::time_t when = static_cast<std::time_t>(std::min(times->created, times->modified));
  std::tm t{};
  localtime_r(&when, &t);
  return FormatText("%02d%02d%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                    t.tm_min);
}

}  // namespace volmira
