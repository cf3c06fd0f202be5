/*
 * Flattens a profile's lines into key and value pairs, each key prefixed with its nesting depth,
 * then walks that list once with a single index that only moves forward. Each section's opening
 * key ends the search before it, so a field counts only within its own section and sections in
 * another order are not found. A missing section ends the reading early but still returns true,
 * with the fields met so far filled in.
 */
#include "viewer/data/profile_json.h"

#include <utility>
#include <vector>

#include "viewer/data/side_files.h"

namespace {

// The reader's line buffer: the depth digit and at most 254 further characters, which is
// more than any recognised key and value needs.
constexpr size_t kLineLimit = 255;

// Joins the first 10 characters and up to 8 from index 11, dropping the one between and whatever
// follows: "YYYY-MM-DDThh:mm:ss.fff" becomes "YYYY/MM/DD hh:mm:ss". The substr at 11 runs only for
// values of at least 11 characters, so its start is never out of range.
std::string ReformatTime(const std::string& value) {
  const size_t length = value.size();
  std::string date = value.substr(0, length < 11 ? length : 10);
  std::string time;
  if (length > 10) time = value.substr(11, length < 19 ? length - 11 : 8);
  std::string result = date + " " + time;
  if (result.size() > 4) result[4] = '/';
  if (result.size() > 7) result[7] = '/';
  return result;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs KeyPairs(const std::vector<std::string>& lines) {
  Pairs pairs;
  int depth = 0;
  for (const std::string& raw : lines) {
    size_t begin = 0, end = raw.size();
    while (begin < end && (raw[begin] == ' ' || raw[begin] == '\t')) ++begin;
    while (end > begin && (raw[end - 1] == ' ' || raw[end - 1] == '\t')) --end;
    while (end > begin && raw[end - 1] == ',') --end;
    // The digit is the depth before this line's own brackets count: inside the outermost brace,
    // "scan": { gives the key 1scan, and the lines below it start with 2.
    std::string text(1, char('0' + depth));
    for (size_t i = begin; i < end; ++i) {
      const char c = raw[i];
      if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        --depth;
      } else if (c != '"' && text.size() < kLineLimit) {
        text += c;
      }
    }
    // A line without a colon, such as a lone bracket, has already changed the depth but gives no
    // pair. Splitting at the first colon leaves later ones in the value, as in hh:mm:ss.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    size_t valueStart = colon + 1;
    while (valueStart < text.size() && text[valueStart] == ' ') ++valueStart;
    pairs.emplace_back(text.substr(0, colon), text.substr(valueStart));
  }
  return pairs;
}

// An empty first value leaves its place free for the next one, and a third value replaces the
// second.
void PutInFirstFree(std::string (&places)[2], const std::string& value) {
  if (places[0].empty())
    places[0] = value;
  else
    places[1] = value;
}

}  // namespace

bool ReadProfileJson(const std::string& path, ProfileInfo& profile) {
  const std::vector<std::string> lines = side_files::ReadSideFileLines(path, "UTF-8");
  if (lines.empty()) return false;
  const Pairs pairs = KeyPairs(lines);

  // The four sections follow each other; each begins at its opening key, and a section is
  // looked for only after the one before it.
  size_t i = 0;
  for (; i < pairs.size() && pairs[i].first != "1reconstruction"; ++i) {
    if (pairs[i].first == "1profileVersion") profile.profileVersion = pairs[i].second;
  }
  if (i == pairs.size()) return true;
  struct Field {
    const char* key;
    std::string ProfileInfo::*field;
    size_t keep;  // characters kept, 0: all
  };
  static const Field kReconstruction[] = {{"2imageQualityLevel", &ProfileInfo::imageQuality, 0},
                                          {"2reconDescription", &ProfileInfo::reconDescription, 0},
                                          {"4total", &ProfileInfo::soundSpeed, 6},
                                          {"4waterTemperature", &ProfileInfo::waterTemperature, 4},
                                          {"2voxelSize", &ProfileInfo::voxelSize, 0},
                                          {"2zRangeLower", &ProfileInfo::zRangeLower, 0},
                                          {"2zRangeUpper", &ProfileInfo::zRangeUpper, 0},
                                          {"2xySizeWidth", &ProfileInfo::xySizeWidth, 0},
                                          {"2xySizeHeight", &ProfileInfo::xySizeHeight, 0}};
  for (++i; i < pairs.size() && pairs[i].first != "1scan"; ++i) {
    // Only depth and name are compared, not the enclosing object, so the last match in the section
    // wins. Values are cut, not rounded: keeping 6 characters of "1512.345" gives "1512.3".
    for (const Field& f : kReconstruction) {
      if (pairs[i].first == f.key)
        profile.*f.field = f.keep ? pairs[i].second.substr(0, f.keep) : pairs[i].second;
    }
  }
  if (i == pairs.size()) return true;
  for (++i; i < pairs.size() && pairs[i].first != "1series"; ++i) {
    const auto& [key, value] = pairs[i];
    if (key == "4mean")
      PutInFirstFree(profile.mean, value.substr(0, 4));
    else if (key == "4wavelength")
      PutInFirstFree(profile.wavelength, value);
    else if (key == "2laserWavelength")
      profile.laserWavelength = value;
  }
  if (i == pairs.size()) return true;
  static const Field kSeries[] = {{"2seriesDescription", &ProfileInfo::seriesDescription, 0},
                                  {"2seriesTime", &ProfileInfo::seriesTime, 0},
                                  {"2operatorName", &ProfileInfo::operatorName, 0},
                                  {"2patientId", &ProfileInfo::patientId, 0},
                                  {"2patientName", &ProfileInfo::patientName, 0},
                                  {"2studyDescription", &ProfileInfo::studyDescription, 0},
                                  {"2studyId", &ProfileInfo::studyId, 0},
                                  {"2studyTime", &ProfileInfo::studyTime, 0}};
  // No key closes this last section; it runs to the end of the list.
  for (++i; i < pairs.size(); ++i) {
    for (const Field& f : kSeries) {
      if (pairs[i].first == f.key) profile.*f.field = pairs[i].second;
    }
  }
  // An absent time must stay empty: ReformatTime would turn it into a single space.
  if (!profile.seriesTime.empty()) profile.seriesTime = ReformatTime(profile.seriesTime);
  if (!profile.studyTime.empty()) profile.studyTime = ReformatTime(profile.studyTime);
  return true;
}
