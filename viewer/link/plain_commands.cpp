// The plain commands of the link, one table entry a verb.
#include <algorithm>
#include <cstdlib>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/link/command_link.h"
#include "viewer/link/data_paths.h"

namespace volmira {
namespace {

// Hands the field count back beside the pieces; callers decide by the count, not by the size of
// the vector.
std::vector<std::string> Numbers(const std::string& arguments, int* count) {
  std::vector<std::string> pieces;
  *count = SplitFields(arguments, " ", pieces, 16);
  return pieces;
}

// Strips the quotes around the path, fills the file list with its folder, then opens it. The row
// is selected by the data set's own path and not by the argument, so after a refused open the list
// follows what the host holds as current.
void LoadData(LinkHost& host, const std::string& arguments) {
  std::string path = arguments;
  // Text made only of quotes is handled too: the first erase gets npos as its length and empties
  // the string, then npos + 1 wraps to 0 in the second, and the empty path is turned away below.
  path.erase(0, path.find_first_not_of('"'));
  path.erase(path.find_last_not_of('"') + 1);
  if (path.empty() || !CheckDataFile(host, path)) return;
  host.Browser().RefreshList(GetPathFolder(path));
  host.OpenDataSet(path);
  // The list was filled while the set before was open: its row was the one selected.
  host.Browser().SelectDataRow(host.Data().dataPath);
  // Default fields are applied only when a data set is really open and no ini file lies beside it;
  // otherwise they would override the saved view.
  if (host.Data().voxelCount > 0 && !FileExists(ChangePathExt(path, "ini"))) host.ApplyDefaultViewFields();
  host.RequestRedraw(kLinkRender);
}

void LoadMask(LinkHost& host, const std::string&) { host.ReloadSurfaceMask(); }
void LoadNode(LinkHost& host, const std::string&) { host.ReloadPointFiles(); }
void LoadTrim(LinkHost& host, const std::string&) {
  if (host.Data().voxelCount > 0) host.ReloadTrim();
}
void UpdateFiler(LinkHost& host, const std::string&) { host.Browser().RefreshList(""); }
void LoadColormap(LinkHost& host, const std::string&) { host.ReloadColorMaps(); }
void LoadSegment(LinkHost& host, const std::string&) { host.LoadSegmentFile(); }

// The field count picks the form: one field is the unit string, two are saturation and white
// level, three are all of them in that order. "101" alone switches units 0 and 2 on and the other
// six off.
void ShowSegment(LinkHost& host, const std::string& arguments) {
  std::vector<std::string> p;
  const int n = SplitFields(arguments, " ", p, 4);
  OptionsLink& options = host.Options();
  if (n == 1 || n == 3) {
    // A unit string shorter than eight characters: the missing units count as "0".
    for (int k = 0; k < 8; ++k)
      options.SetSegmentUnit(k, static_cast<size_t>(k) < p[0].size() && p[0][static_cast<size_t>(k)] != '0');
  }
  if (n == 2 || n == 3) {
    const int first = n == 2 ? 0 : 1;
    options.SetSegmentSaturation(std::atoi(p[static_cast<size_t>(first)].c_str()));
    options.SetSegmentWhiteLevel(std::atoi(p[static_cast<size_t>(first + 1)].c_str()));
  }
  // Reached for every field count, so the verb without arguments just switches the display on with
  // the settings as they are.
  options.SetSegmentDisplay(true);
}

void HideSegment(LinkHost& host, const std::string&) { host.Options().SetSegmentDisplay(false); }

void ChangeColormap(LinkHost& host, const std::string& arguments) {
  int n = 0;
  const auto p = Numbers(arguments, &n);
  const int value = std::atoi(p[0].c_str());
  // A value outside 0..2 is ignored, not clamped as in "change colorsat".
  if (n == 1 && value >= 0 && value <= 2) host.Options().SetColorMap(value);
}

void ChangeMipMode(LinkHost& host, const std::string& arguments) {
  int n = 0;
  const auto p = Numbers(arguments, &n);
  if (n != 1) return;
  OptionsLink& options = host.Options();
  switch (std::atoi(p[0].c_str())) {
    case 0:
    case 1: host.SetDisplayMode(1); break;
    case 2:
    // 2 and 3 are one request here; the "Top" lamp decides which of the two modes is shown.
    case 3: host.SetDisplayMode(host.LampOn(kLampTop) ? 2 : 3); break;
    case 4: host.SetDisplayMode(options.DifMode() == 1 ? 5 : 4); break;
    case 5:
      // Set before the display mode, so that the panel's difference mode agrees with mode 5 and a
      // later 4, which asks the panel, can resolve to 5.
      options.SetDifMode(1);
      host.SetDisplayMode(5);
      break;
    default: break;
  }
}

void ChangeColorsat(LinkHost& host, const std::string& arguments) {
  int n = 0;
  const auto p = Numbers(arguments, &n);
  // Out-of-range values are pulled to the nearest end: 7 becomes 4 and -9 becomes -4.
  if (n == 1) host.Options().SetColorSaturation(std::clamp(std::atoi(p[0].c_str()), -4, 4));
}

void ChangeBarcolor(LinkHost& host, const std::string& arguments) {
  int n = 0;
  const auto p = Numbers(arguments, &n);
  const int mode = std::atoi(p[0].c_str());
  // The six limit pairs belong to display modes 0 to 5; any other mode names no pair.
  if (n < 1 || mode < 0 || mode > 5) return;
  host.SetBarLimits(mode, std::strtod(p[1].c_str(), nullptr), std::strtod(p[2].c_str(), nullptr));
}

// Only raises a bit for the main timer, so several of these before the next tick cost one render.
void CreateMip(LinkHost& host, const std::string&) { host.RequestRedraw(kLinkRender); }
void UpdateMip(LinkHost& host, const std::string&) { host.RequestRedraw(kLinkToneMap); }

struct PlainVerb {
  const char* verb;
  void (*run)(LinkHost&, const std::string&);
};
// Verbs are matched whole, with their inner space, so the order of the entries does not matter as
// long as no verb appears twice.
constexpr PlainVerb kPlainVerbs[] = {
    {"load data", LoadData},           {"load mask", LoadMask},
    {"load node", LoadNode},           {"load trim", LoadTrim},
    {"update filer", UpdateFiler},     {"load colormap", LoadColormap},
    {"load segment", LoadSegment},     {"show segment", ShowSegment},
    {"hide segment", HideSegment},     {"change colormap", ChangeColormap},
    {"change mip mode", ChangeMipMode}, {"change colorsat", ChangeColorsat},
    {"change barcolor", ChangeBarcolor}, {"create mip", CreateMip},
    {"update mip", UpdateMip},
};

}  // namespace

// The caller has already split the verb from its arguments. A verb missing from the table does
// nothing and is not reported back.
void CommandLink::RunPlainCommand(const std::string& verb, const std::string& arguments) {
  for (const PlainVerb& v : kPlainVerbs)
    if (verb == v.verb) {
      v.run(host_, arguments);
      return;
    }
}

}  // namespace volmira
