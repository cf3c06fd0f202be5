// The options panel's Nodes and Segments groups. Nodes: the two point lists of the open data
// set (user input, .user; imported, .node) shown, sized, coloured, counted, cleared and opened
// in the text editor. Segments: the trimming stored into one of eight segment bits of the
// segment labels (Save, Add, Clear), which segments are coloured, the strength of the colours
// and the segment information panel. The node values live in the data set's view settings; the
// segment view's switches in [Seg], from where the tone mapping takes them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "viewer/data/point_files.h"
#include "viewer/data/view_settings.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/settings/options_group.h"

namespace volmira {

class NodeSegmentHost {
 public:
  virtual ~NodeSegmentHost() = default;
  virtual ViewSettings& Settings() = 0;
  virtual VolumeDataSet& Data() = 0;
  virtual PointList& Points(int list) = 0;
  virtual bool AskOkCancel(const std::string& /*japanese*/, const std::string& /*english*/) { return true; }
  virtual int64_t Now() const { return 0; }
  // The main window's node lamp on (with its ribbon twin).
  virtual void SwitchOnNodeLamp() {}
  virtual void RedrawSlices() {}
  // The user-input points written to the data's .user file.
  virtual void SavePointFile() {}
  virtual void OpenInTextEditor(const std::string& /*path*/) {}
  virtual void DeleteFile(const std::string& /*path*/) {}
  // The trim step in force (0: every voxel kept).
  virtual int TrimLevel() const { return 0; }
  // The trimming out of force: trim level 0, the trim lamp and the mask maker's Trim area off.
  virtual void EndTrimming() {}
  // The segment information panel: segment k selected, its statistics computed and shown;
  // the panel shown or hidden.
  virtual void ShowSegmentStats(int /*k*/) {}
  virtual void ShowSegmentPanel(bool /*show*/) {}
  virtual void RequestRedraw(uint32_t /*bits*/) {}
  virtual bool ShiftHeld() const { return false; }
  virtual bool OpenNumberPopup(CBar& /*bar*/) { return true; }
};

// Segment bit k (0..7) of every voxel set from the trimming, added from it or cleared.
enum class SegmentStore { kSave, kAdd, kClear };
// `labels` holds voxelCount entries and the unsaved byte after them; with a level above 255
// no voxel is kept.
void StoreSegment(uint8_t* labels, const uint8_t* trimMask, uint64_t voxelCount, int level, int k,
                  SegmentStore mode);

class NodeSegmentGroup : public OptionsGroup {
 public:
  explicit NodeSegmentGroup(NodeSegmentHost& host) : host_(host) {}

  void Create(COpt& panel, platform::Point origin) override;
  void Recaption() override;
  void SetToolTips(COpt& panel) override;
  bool OnWidgetNotify(int id, int event) override;
  void Paint(platform::DeviceContext& dc) override;
  void SaveSettings() override;
  void ApplyViewSettings(const ViewSettings& s) override;
  void TakeViewSettings(ViewSettings& s) const override;
  void LampChanged(LoadLamp lamp, const LampState& state) override;

  // The count label ("%d") and the clear button of a list.
  void ShowPointCount(int list, int count);
  // A list's show lamp (0 "User input", 1 "Imported") and the setting behind it.
  void ShowNodeList(int list, bool on);
  // The segment lamps as the segment panel and the command link set them ([Seg] keys).
  void SetSegmentUnit(int k, bool on);
  void SetSegmentInfo(bool on);
  // The Info lamp only, as the segment panel's own close leaves it.
  void ShowInfoLamp(bool on);
  void SetSegmentDisplay(bool on);
  void SetSegmentSaturation(int value);
  void SetSegmentWhiteLevel(int value);

  std::array<CLed, 2> nodeShowLamps;      // 2610, 2620
  std::array<CNum, 2> nodeSizeNums;       // 2612, 2622
  std::array<CNum, 2> nodeColorNums;      // 2611, 2621
  std::array<CSta, 2> nodeCountLabels;    // 2613, 2623
  std::array<CLed, 2> nodeClearButtons;   // 2614, 2616
  std::array<CLed, 2> nodeEditButtons;    // 2615, 2624
  std::array<CLed, 3> segStoreLamps;      // 2710 Save, 2711 Add, 2712 Clear
  CLed segInfoLamp;                       // 2733, [Seg] Info
  std::array<CLed, 8> segColorStrips;     // 2728, 2729, 2734..2739
  std::array<CLed, 8> segUnitLamps;       // 2720..2727, [Seg] Unit0..7
  CLed segDispLamp;                       // 2732, [Seg] Disp
  CBar segSaturationBar;                  // 2730, [Seg] Saturation
  CBar segWhiteLevelBar;                  // 2731, [Seg] WhLevel

 private:
  bool NodeEvent(int id, int event);
  bool SegmentEvent(int id, int event);
  void NodeValuesChanged(int list);
  void ColorNodeFields(int list);
  void StoreInto(int k);
  void ToneMapRequest();
  void StoreSegKeys();
  std::string SidePath(const char* ext) const;

  NodeSegmentHost& host_;
  void FillColorNames();
  std::vector<std::string> colorNames_;  // in the language in force
  std::array<CSta, 7> labels_;  // 2600, 2601, 2602, 2603, 2700, 2701, 2702
};

}  // namespace volmira
