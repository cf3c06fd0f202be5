// The information panel's keyed text blocks ("DataInfo", "QimInfo", "Reading", "Matrix",
// "Debug", "Slice", "SliceOut", "Location"): which lines a key draws, where, in which colour
// and with which text. The main dialog draws the lines on overlay layer 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace volmira {

// Text-drawing flags of a line: single line, vertically centred; left, centred, right.
enum InfoFormat : unsigned { kInfoLeft = 0x24, kInfoCentre = 0x25, kInfoRight = 0x26 };

// One line of a block: a first line placed at (x, y) in a box of `width` (layer units of 1/20
// line height, negative from the right or bottom edge), or, with `next`, placed `step` units
// below (or above) the line before it in the same column.
struct InfoLine {
  bool next = false;
  int x = 0, y = 0, width = 0;
  int step = 0;
  uint32_t colour = 0;  // 0x00BBGGRR
  unsigned format = kInfoLeft;
  std::string text;
};

struct InfoBlock {
  bool known = false;        // the key is one of the panel's
  std::vector<InfoLine> lines;
  bool thenQimInfo = false;  // "DataInfo" is followed by "QimInfo"
  bool raiseMainWindow = false;  // "Location" brings the main window to the front
};

// What the blocks show; the main dialog fills it from the open data set and the view.
struct InfoSources {
  int languageJa = 0;
  bool infoLampOn = true;  // lamp 1001

  // Data set.
  std::string dataPath;
  uint32_t width = 0, height = 0, depth = 0;
  std::string studyTexts[4];  // study, scan, recon, findings
  std::string scanTime;
  std::string waveLength, waveEnergy, waterTemp, sonicSpeed;
  double depthTop = 0, depthBottom = 0;
  double voxelSize = 0;

  // View.
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool rotMatLampOn = false;  // preferences' "RotMat"
  int sliceNumber = 0;
  bool sliceStepping = false;
  double pivot[3] = {0, 0, 0};
  int colorMode = 1;

  // Cursor. The held buttons and Alt count only where the cursor's lines are shown (a value
  // under the cursor), and the viewer asks for them only there.
  bool anyButtonHeld = false;
  double cursor[3] = {0, 0, 0};
  double cursorValue = -1;  // below 0: the cursor is on no voxel
  int userPointCount = 0;
  double userPoint[3] = {0, 0, 0};  // the first user point
  bool altHeld = false;
  bool hasSurfaceMap = false;
  bool skinLampEnabled = false;  // lamp 1054
  std::function<double(int x, int y)> surfaceDepth;  // slice of the surface at (x, y)
  bool hasDiffVolume = false;
  std::function<int(int x, int y, int z)> diffPercent;  // -100..100
  bool laserLampOn = false;
  double primaryIntensityFactor = 1;
  std::function<double(double)> diffToSaturation;
};

// The block of `key` with `text` (used by "Reading", "Debug" and "SliceOut"). A key beginning
// with "-" clears what the lamp would otherwise show.
InfoBlock BuildInfoBlock(const std::string& key, const std::string& text, const InfoSources& s);

// In a view too narrow for both, the data set's lines beside the location lines (drawn at the
// view's right edge) end where those begin, and narrow their text, instead of the two blocks
// cutting into each other's boxes. `layerUnits`: the layer's width in the lines' units (a
// twentieth of a line's height).
void KeepBesideLocation(InfoBlock& dataInfo, int layerUnits);

// The folder and name lines of "DataInfo" for a data path.
void DataInfoNames(const std::string& dataPath, std::string& folderLine, std::string& nameLine);

}  // namespace volmira
