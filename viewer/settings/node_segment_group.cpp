/*
 * Runs the node and segment controls and writes the trimmed region into the per-voxel segment
 * labels of the open volume. An event is offered to NodeEvent first and then to SegmentEvent. Node
 * changes are copied to the host's view settings at once and redraw the slices. Segment changes
 * stay in the controls, are saved to the profile by StoreSegKeys before a redraw is requested, and
 * reach the view settings through TakeViewSettings. A lit store lamp changes what a click on a
 * segment button does: it becomes the target of the store instead of a visibility switch.
 */
#include "viewer/settings/node_segment_group.h"

#include <algorithm>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "viewer/settings/c_opt.h"
#include "viewer/settings/panel_template.h"
#include "viewer/settings/panel_tips.h"

namespace volmira {

namespace {

constexpr int kNsLeftUp = 514, kNsRightUp = 517, kNsMiddleUp = 520;
// Bits for RequestRedraw: lamp and slider changes ask for the tone map only, while changed labels
// need a render.
constexpr uint32_t kNsRender = 0x1, kNsToneMap = 0x2;
constexpr platform::Rect kNodeSegmentFrames[] = {{111, 116, 223, 179}, {111, 182, 223, 250}};
// The ids skip 2730 to 2733, which belong to the two sliders and the Show and Info lamps.
constexpr int kStripIds[8] = {2728, 2729, 2734, 2735, 2736, 2737, 2738, 2739};

struct NsLabel {
  int id, x, y, w;
  const char* english;
  const char* japanese;
};
// The order matches labels_, since Create and Recaption pair the two by index.
constexpr NsLabel kNsLabels[7] = {
    {2600, 116, 114, 60, "Nodes", "ノード表示"},   {2601, 155, 142, 22, "size", "サイズ"},
    {2602, 155, 129, 22, "show", "表示"},          {2603, 155, 154, 26, "count", "個数"},
    {2700, 116, 180, 60, "Segments", "セグメント"}, {2701, 116, 228, 36, "saturation", "色の濃さ"},
    {2702, 155, 228, 36, "base image", "原画像"},
};

// 2710 is registered twice; the second text is the one kept.
constexpr PanelTip kNsTips[] = {
    {2710, "セグメントに保存", "トリミングした結果をセグメント1～8の一つに格納します",
     "ボタンをONにしてから下のセグメントボタンを押すと保存されます"},
    {2732, "セグメント色付け表示", "オンにすると各セグメント領域をそれぞれの色で表示します",
     "右クリックすると全セグメントが同時にオンまたはオフになります"},
    {2710, "トリミング領域の保存", "現在のトリミング領域を指定したセグメントに保存します",
     "チェックした後、下のセグメントボタンをクリックします"},
    {2711, "トリミング領域を追加", "現在のトリミング領域を指定したセグメントに追加します",
     "チェックした後、下のセグメントボタンをクリックします"},
    {2712, "トリミング領域を削除", "指定したセグメントの内容を削除します",
     "チェックした後、下のセグメントボタンをクリックします"},
};

void NsRedraw(CLed& l, bool on) {
  l.state = on ? 1 : 0;
  if (l.IsCreated()) l.Draw();
}

}  // namespace

void StoreSegment(uint8_t* labels, const uint8_t* trimMask, uint64_t voxelCount, int level, int k,
                  SegmentStore mode) {
  // Segment k owns bit k, so k must be 0 to 7 and a voxel can belong to several segments: k = 2
  // gives 0x04, and a label of 0x05 means segments 0 and 2.
  const uint8_t bit = uint8_t(1u << k);
  for (uint64_t v = 0; v < voxelCount; ++v) {
    // A voxel is kept when its mask value reaches the level: 3 fails at level 4, 4 passes. Without
    // a mask each voxel counts as 0, so a level of 0 or less keeps the whole volume and a higher
    // one keeps nothing.
    const bool kept = trimMask ? trimMask[v] >= level : level <= 0;
    switch (mode) {
      // Save replaces the segment, so voxels outside the kept region lose the bit; Add only sets
      // bits and leaves the rest. With bit 0x02, a label of 0x05 becomes 0x07 if kept, and 0x07
      // falls back to 0x05 if not.
      case SegmentStore::kSave: labels[v] = kept ? uint8_t(labels[v] | bit) : uint8_t(labels[v] & ~bit); break;
      case SegmentStore::kAdd: if (kept) labels[v] |= bit; break;
      // Clear ignores the trim region and removes the bit from the whole volume, leaving other
      // segments alone.
      case SegmentStore::kClear: labels[v] &= uint8_t(~bit); break;
    }
  }
}

void NodeSegmentGroup::Create(COpt& panel, platform::Point) {
  for (size_t k = 0; k < labels_.size(); ++k) {
    const NsLabel& l = kNsLabels[k];
    PlaceGroupControl(panel, labels_[k], l.id, l.x, l.y, l.w, 8);
  }
  // Filled before the colour fields are created, as they are given a pointer to this list.
  FillColorNames();

  ViewSettings& s = host_.Settings();
  for (int k = 0; k < 2; ++k) {
    // The second list sits 63 units to the right and, apart from the Clear and Edit buttons, its
    // ids are 10 higher: 2610 and 2620 are the two show lamps.
    const int dx = 63 * k;
    const std::string n = std::to_string(k);
    PlaceGroupControl(panel, nodeShowLamps[size_t(k)], 2610 + 10 * k, 117 + dx, 129, 37, 8);
    nodeShowLamps[size_t(k)].Create("Option", "Nd" + n + "Show", 1, k ? "Imported" : "User input", 4);
    PlaceGroupControl(panel, nodeSizeNums[size_t(k)], 2612 + 10 * k, 137 + dx, 142, 16, 8);
    nodeSizeNums[size_t(k)].Create("Option", "Node" + n + "Size", 4, 1, 15, 8);
    PlaceGroupControl(panel, nodeColorNums[size_t(k)], 2611 + 10 * k, 118 + dx, 142, 16, 8);
    // The imported list may go down to colour 0, the user list only to 1.
    nodeColorNums[size_t(k)].Create("Option", "Node" + n + "Color", 4, k ? 0 : 1, 9, 4, &colorNames_);
    PlaceGroupControl(panel, nodeCountLabels[size_t(k)], 2613 + 10 * k, 123 + dx, 154, 28, 8);
    nodeCountLabels[size_t(k)].Setup(0x00FFFF, "0");
    PlaceGroupControl(panel, nodeClearButtons[size_t(k)], k ? 2616 : 2614, 117 + 61 * k, 165, 18, 8);
    nodeClearButtons[size_t(k)].Create("", "", 0, "Clear", 0x10002);
    PlaceGroupControl(panel, nodeEditButtons[size_t(k)], k ? 2624 : 2615, 138 + 60 * k, 165, 19, 8);
    nodeEditButtons[size_t(k)].Create("", "", 0, "Edit", 0x10008);
    // Runs once both fields of the list exist, since it colours the size field by the colour
    // field's index.
    ColorNodeFields(k);
  }
  // The values loaded from the profile serve as the view settings until a data set brings its own.
  s.nd0Show = nodeShowLamps[0].state, s.nd1Show = nodeShowLamps[1].state;
  s.node0Size = nodeSizeNums[0].index, s.node1Size = nodeSizeNums[1].index;
  s.node0Color = nodeColorNums[0].index, s.node1Color = nodeColorNums[1].index;

  static const int kStoreX[3] = {117, 139, 162};
  static const char* kStore[3] = {"Save", "Add", "Clear"};
  static const unsigned kStoreScheme[3] = {4, 4, 3};
  for (int i = 0; i < 3; ++i) {
    PlaceGroupControl(panel, segStoreLamps[size_t(i)], 2710 + i, kStoreX[i], 195, 19, 9);
    // The store lamps have no profile key, so a pending Save, Add or Clear does not outlast the
    // session.
    segStoreLamps[size_t(i)].Create("", "", 0, kStore[i], kStoreScheme[i]);
  }
  PlaceGroupControl(panel, segInfoLamp, 2733, 196, 195, 21, 9);
  segInfoLamp.Create("Seg", "Info", 0, "Info", 4);
  for (int k = 0; k < 8; ++k) {
    PlaceGroupControl(panel, segColorStrips[size_t(k)], kStripIds[k], 116 + 13 * k, 210, 11, 2);
    segColorStrips[size_t(k)].Create("", "", 0, "", unsigned(k + 1));
    PlaceGroupControl(panel, segUnitLamps[size_t(k)], 2720 + k, 116 + 13 * k, 213, 11, 8);
    // The profile key and the label bit count from 0, the caption from 1: "Unit0" is the button
    // marked 1.
    segUnitLamps[size_t(k)].Create("Seg", "Unit" + std::to_string(k), 1, std::to_string(k + 1), unsigned(k + 1));
  }
  PlaceGroupControl(panel, segDispLamp, 2732, 196, 233, 21, 10);
  segDispLamp.Create("Seg", "Disp", 0, "Show", 4);
  PlaceGroupControl(panel, segSaturationBar, 2730, 116, 238, 35, 6);
  segSaturationBar.SetupInt("Seg", "Saturation", 80, 30, 100, 7, 0);
  PlaceGroupControl(panel, segWhiteLevelBar, 2731, 155, 238, 35, 6);
  segWhiteLevelBar.SetupInt("Seg", "WhLevel", 220, 0, 255, 8, 0);
}

// The ten node colour names (dark, brown, red, orange, yellow, green, blue, violet, grey,
// white) in the language in force.
void NodeSegmentGroup::FillColorNames() {
  static const char* kJa[10] = {"深", "茶", "赤", "橙", "黄", "緑", "青", "紫", "灰", "白"};
  static const char* kEn[10] = {"D", "B", "R", "O", "Y", "G", "B", "V", "G", "W"};
  // The vector is refilled in place because the colour fields keep its address.
  colorNames_.clear();
  for (int i = 0; i < 10; ++i) colorNames_.push_back(LanguageJa ? kJa[i] : kEn[i]);
}

void NodeSegmentGroup::Recaption() {
  // The colour fields name their colours in the new language too.
  FillColorNames();
  for (CNum& n : nodeColorNums)
    if (n.IsCreated()) n.Draw();
  for (size_t k = 0; k < labels_.size(); ++k) {
    const NsLabel& l = kNsLabels[k];
    labels_[k].Setup(-1, LanguageJa ? l.japanese : l.english);
    if (labels_[k].IsCreated()) labels_[k].SetText(LanguageJa ? l.japanese : l.english);
  }
  // The labels take their captions even before Create; the lamps are left alone until they exist.
  if (!segDispLamp.IsCreated()) return;
  SetLedTextJpEn(nodeShowLamps[0], "User input", "ユーザー入力");
  SetLedTextJpEn(nodeShowLamps[1], "Imported", "外部データ");
  for (CLed& b : nodeClearButtons) SetLedTextJpEn(b, "Clear", "クリア");
  for (CLed& b : nodeEditButtons) SetLedTextJpEn(b, "Edit", "編集");
  SetLedTextJpEn(segDispLamp, "Show", "表示");
  SetLedTextJpEn(segInfoLamp, "Info", "情報");
  SetLedTextJpEn(segStoreLamps[0], "Save", "保存");
  SetLedTextJpEn(segStoreLamps[1], "Add", "追加");
  SetLedTextJpEn(segStoreLamps[2], "Clear", "消去");
}

void NodeSegmentGroup::SetToolTips(COpt& panel) { panel.AddToolTips(kNsTips); }

void NodeSegmentGroup::Paint(platform::DeviceContext& dc) {
  for (const platform::Rect& f : kNodeSegmentFrames) PaintGroupFrame(dc, f);
}

void NodeSegmentGroup::SaveSettings() {
  if (!segDispLamp.IsCreated()) return;
  for (const CLed& l : nodeShowLamps) l.SaveProfile();
  for (const CNum& n : nodeSizeNums) n.SaveProfile();
  for (const CNum& n : nodeColorNums) n.SaveProfile();
  StoreSegKeys();
}

// Writes the whole segment group, whichever control changed, so callers run it after the control
// has its new state.
void NodeSegmentGroup::StoreSegKeys() {
  for (const CLed& l : segUnitLamps) l.SaveProfile();
  segDispLamp.SaveProfile();
  segInfoLamp.SaveProfile();
  segSaturationBar.SaveProfile();
  segWhiteLevelBar.SaveProfile();
}

void NodeSegmentGroup::ApplyViewSettings(const ViewSettings& s) {
  NsRedraw(nodeShowLamps[0], s.nd0Show != 0);
  NsRedraw(nodeShowLamps[1], s.nd1Show != 0);
  nodeSizeNums[0].SetValue(s.node0Size), nodeSizeNums[1].SetValue(s.node1Size);
  nodeColorNums[0].SetValue(s.node0Color), nodeColorNums[1].SetValue(s.node1Color);
  // The fields are recoloured after SetValue because the colour comes from the index just set.
  for (int k = 0; k < 2; ++k) ColorNodeFields(k);
  // Bit k lights button k: a value of 5 lights the buttons marked 1 and 3.
  for (int k = 0; k < 8; ++k) NsRedraw(segUnitLamps[size_t(k)], (s.segmentLamps >> k) & 1);
  NsRedraw(segDispLamp, s.segmentDisplay);
  // A value from a data set may lie outside the slider, so it is brought into the same 30 to 100
  // that Create gave it; the whole number and the slider's double are set together.
  segSaturationBar.intValue = std::clamp(s.segmentSaturation, 30, 100);
  segSaturationBar.SetDouble(segSaturationBar.intValue);
  segWhiteLevelBar.intValue = std::clamp(s.whLevel, 0, 255);
  segWhiteLevelBar.SetDouble(segWhiteLevelBar.intValue);
  // The data set's line shows or hides the segment information panel; without it they stay.
  if (s.segmentValuesRead >= 5) {
    NsRedraw(segInfoLamp, s.segmentInfo);
    host_.ShowSegmentPanel(s.segmentInfo);
  }
  // Saved here too, so the profile follows the data set just applied.
  if (segDispLamp.IsCreated()) StoreSegKeys();
}

void NodeSegmentGroup::TakeViewSettings(ViewSettings& s) const {
  // Before Create the controls hold nothing worth taking, so the settings passed in stay as they
  // are.
  if (!segDispLamp.IsCreated()) return;
  s.nd0Show = nodeShowLamps[0].state, s.nd1Show = nodeShowLamps[1].state;
  s.node0Size = nodeSizeNums[0].index, s.node1Size = nodeSizeNums[1].index;
  s.node0Color = nodeColorNums[0].index, s.node1Color = nodeColorNums[1].index;
  // Rebuilt from zero so that bits of dark lamps do not survive; the reverse of the loop in
  // ApplyViewSettings.
  s.segmentLamps = 0;
  for (int k = 0; k < 8; ++k)
    if (segUnitLamps[size_t(k)].state) s.segmentLamps |= 1 << k;
  s.segmentDisplay = segDispLamp.state != 0;
  s.segmentSaturation = segSaturationBar.intValue;
  s.whLevel = segWhiteLevelBar.intValue;
  s.segmentInfo = segInfoLamp.state != 0;
}

void NodeSegmentGroup::LampChanged(LoadLamp lamp, const LampState& state) {
  CLed* l = lamp == LoadLamp::kEditUser   ? &nodeEditButtons[0]
            : lamp == LoadLamp::kEditNode ? &nodeEditButtons[1]
            : lamp == LoadLamp::kNd0Show  ? &nodeShowLamps[0]
                                          : nullptr;
  // For Save and Add only the enabled state is taken over, because whether they are lit is the
  // user's pending choice. They return here as l is null for them.
  if (lamp == LoadLamp::kTrimToSegSave || lamp == LoadLamp::kTrimToSegAdd) {
    CLed& store = segStoreLamps[lamp == LoadLamp::kTrimToSegSave ? 0 : 1];
    store.disabled = state.enabled ? 0 : 1;
    if (store.IsCreated()) store.Draw();
    return;
  }
  if (!l) return;
  NsRedraw(*l, state.on);
  // The user list's visibility is also a view setting, so it must change along with the lamp.
  if (lamp == LoadLamp::kNd0Show) host_.Settings().nd0Show = state.on ? 1 : 0;
}

void NodeSegmentGroup::ShowPointCount(int list, int count) {
  // List 0 is the user input and list 1 the imported points; other numbers are ignored.
  if (list < 0 || list > 1) return;
  CSta& label = nodeCountLabels[size_t(list)];
  if (label.IsCreated())
    label.SetText(std::to_string(count));
  else
    label.caption = std::to_string(count);
  // The lit state doubles as permission: NodeEvent ignores a click on a dark Clear button, so an
  // empty list raises no question.
  NsRedraw(nodeClearButtons[size_t(list)], count > 0);
}

void NodeSegmentGroup::ShowNodeList(int list, bool on) {
  if (list < 0 || list > 1) return;
  NsRedraw(nodeShowLamps[size_t(list)], on);
  (list == 0 ? host_.Settings().nd0Show : host_.Settings().nd1Show) = on ? 1 : 0;
}

void NodeSegmentGroup::ColorNodeFields(int list) {
  const int index = nodeColorNums[size_t(list)].index;
  // Colour 0 of the imported list is drawn with scheme 8; otherwise the index is the scheme. The
  // size field takes the same colour, so both show which list they belong to.
  const int scheme = list == 1 && index == 0 ? 8 : index;
  for (CNum* n : {&nodeColorNums[size_t(list)], &nodeSizeNums[size_t(list)]}) {
    n->colorIndex = scheme;
    if (n->IsCreated()) n->Draw();
  }
}

std::string NodeSegmentGroup::SidePath(const char* ext) const {
  // The point files lie beside the data under the same base name: for scan.dat, ".node" gives
  // scan.node.
  return GetPathWithoutExt(host_.Data().dataPath) + ext;
}

bool NodeSegmentGroup::OnWidgetNotify(int id, int event) {
  // The node ids are tried first; false from both handlers means the id is not one of this
  // group's.
  if (NodeEvent(id, event)) return true;
  return SegmentEvent(id, event);
}

void NodeSegmentGroup::NodeValuesChanged(int list) {
  ViewSettings& s = host_.Settings();
  s.nd0Show = nodeShowLamps[0].state, s.nd1Show = nodeShowLamps[1].state;
  s.node0Size = nodeSizeNums[0].index, s.node1Size = nodeSizeNums[1].index;
  s.node0Color = nodeColorNums[0].index, s.node1Color = nodeColorNums[1].index;
  // A list that is shown also switches the node lamp on, but hiding a list does not switch it off.
  if (nodeShowLamps[size_t(list)].state) host_.SwitchOnNodeLamp();
  host_.RedrawSlices();
}

bool NodeSegmentGroup::NodeEvent(int id, int event) {
  const bool left = event == kNsLeftUp;
  for (int k = 0; k < 2; ++k) {
    const size_t i = size_t(k);
    if (id == 2610 + 10 * k) {
      if (left) NsRedraw(nodeShowLamps[i], !nodeShowLamps[i].state), NodeValuesChanged(k);
      return true;
    }
    if (id == 2612 + 10 * k || id == 2611 + 10 * k) {
      if (!left) return true;
      if (id == 2611 + 10 * k) ColorNodeFields(k);
      // Changing the size or the colour makes a hidden list visible, so the change can be seen.
      NsRedraw(nodeShowLamps[i], true);
      NodeValuesChanged(k);
      return true;
    }
    if (id == (k ? 2616 : 2614)) {
      if (!left || !nodeClearButtons[i].state) return true;
      if (!host_.AskOkCancel(k ? "全ての外部データノードを消去しますか？" : "全てのユーザー入力ノードを消去しますか？",
                             k ? "Do you delete all imported nodes?" : "Do you delete all user input nodes?"))
        return true;
      host_.Points(k).points.clear();
      // The periodic check must not read the old .user file back; .user itself stays.
      if (k == 0) host_.Points(0).fileTime = host_.Now();
      // Both counts are refreshed from the lists themselves, which also darkens the Clear button
      // of the emptied one.
      for (int j = 0; j < 2; ++j) ShowPointCount(j, int(host_.Points(j).points.size()));
      host_.RedrawSlices();
      // For the imported list the file goes as well, and only after the question above was
      // confirmed.
      if (k == 1) host_.DeleteFile(SidePath(".node"));
      return true;
    }
    if (id == (k ? 2624 : 2615)) {
      if (!left || !nodeEditButtons[i].state) return true;
      // The user list is saved first so that the editor opens the current points; the imported
      // list's file is opened as it stands.
      if (k == 0) host_.SavePointFile();
      host_.OpenInTextEditor(SidePath(k ? ".node" : ".user"));
      return true;
    }
  }
  return false;
}

void NodeSegmentGroup::ToneMapRequest() {
  StoreSegKeys();
  host_.RequestRedraw(kNsToneMap);
}

bool NodeSegmentGroup::SegmentEvent(int id, int event) {
  const bool left = event == kNsLeftUp;
  if (id >= 2710 && id <= 2712) {
    if (!left) return true;
    const int m = id - 2710;
    // The three lamps exclude each other: a click lights one and darkens the others, and a click
    // on the lit one leaves none pending.
    for (int i = 0; i < 3; ++i)
      NsRedraw(segStoreLamps[size_t(i)], i == m ? !segStoreLamps[size_t(i)].state : false);
    return true;
  }
  if (id >= 2720 && id <= 2727) {
    if (!left) return true;
    const int k = id - 2720;
    // With no store pending the click only switches the segment's visibility; otherwise it names
    // the segment to store into.
    if (!segStoreLamps[0].state && !segStoreLamps[1].state && !segStoreLamps[2].state) {
      NsRedraw(segUnitLamps[size_t(k)], !segUnitLamps[size_t(k)].state);
      ToneMapRequest();
      return true;
    }
    StoreInto(k);
    return true;
  }
  if (id == 2732) {
    if (left) {
      NsRedraw(segDispLamp, !segDispLamp.state);
      ToneMapRequest();
      if (!host_.ShiftHeld()) return true;
    } else if (event != kNsRightUp) {
      return true;
    }
    NsRedraw(segDispLamp, !segDispLamp.state);
    // All eight segment buttons take the display lamp's state, so they turn on or off together.
    for (CLed& l : segUnitLamps) NsRedraw(l, segDispLamp.state != 0);
    ToneMapRequest();
    return true;
  }
  if (id == 2730 || id == 2731) {
    CBar& bar = id == 2730 ? segSaturationBar : segWhiteLevelBar;
    // Cancelling the popup of a middle click leaves the slider, the profile and the picture as
    // they are.
    if (event == kNsMiddleUp && !host_.OpenNumberPopup(bar)) return true;
    ToneMapRequest();
    return true;
  }
  if (id == 2733) {
    if (left) SetSegmentInfo(!segInfoLamp.state);
    return true;
  }
  // The colour strips have no action, but their ids are still reported as handled.
  for (int s : kStripIds)
    if (id == s) return true;
  return false;
}

void NodeSegmentGroup::StoreInto(int k) {
  NsRedraw(segUnitLamps[size_t(k)], true);
  VolumeDataSet& d = host_.Data();
  const bool open = d.voxelCount > 0;
  // The mode has to be read before the loop below darkens the store lamps. Clear is what remains
  // when neither Save nor Add is lit.
  const SegmentStore mode = segStoreLamps[0].state   ? SegmentStore::kSave
                            : segStoreLamps[1].state ? SegmentStore::kAdd
                                                     : SegmentStore::kClear;
  for (CLed& l : segStoreLamps) NsRedraw(l, false);
  if (open) {
    // The labels are created on the first store, starting with no voxel in any segment. The array
    // has one byte more than the volume has voxels, and that last byte holds the mark set at the
    // end of this function.
    if (!d.segmentLabels) {
      d.segmentLabels = std::make_unique<uint8_t[]>(d.voxelCount + 1);
      std::fill(d.segmentLabels.get(), d.segmentLabels.get() + d.voxelCount + 1, uint8_t{0});
    }
    StoreSegment(d.segmentLabels.get(), d.trimMask.get(), d.voxelCount, host_.TrimLevel(), k, mode);
    if (mode != SegmentStore::kClear) NsRedraw(segUnitLamps[size_t(k)], true);
    // The statistics are asked for after the labels have changed, so they describe the new region.
    host_.ShowSegmentStats(k);
  }
  // Trimming ends only after StoreSegment has used the mask and the level. This also happens with
  // no volume open, when nothing is stored.
  host_.EndTrimming();
  NsRedraw(segDispLamp, true);
  StoreSegKeys();
  host_.RequestRedraw(kNsRender);
  if (open) d.segmentLabels[d.voxelCount] = 1;  // the labels differ from their file
}

void NodeSegmentGroup::SetSegmentUnit(int k, bool on) {
  // Only segments 0 to 7 have a lamp and a label bit; other numbers are ignored. Like the setters
  // below, this saves the keys but requests no redraw.
  if (k < 0 || k > 7) return;
  NsRedraw(segUnitLamps[size_t(k)], on);
  StoreSegKeys();
}

void NodeSegmentGroup::SetSegmentInfo(bool on) {
  NsRedraw(segInfoLamp, on);
  StoreSegKeys();
  host_.ShowSegmentPanel(on);
}

// Sets the lamp and its key only; unlike SetSegmentInfo it does not tell the host to show or hide
// the panel.
void NodeSegmentGroup::ShowInfoLamp(bool on) {
  NsRedraw(segInfoLamp, on);
  StoreSegKeys();
}

void NodeSegmentGroup::SetSegmentDisplay(bool on) {
  NsRedraw(segDispLamp, on);
  StoreSegKeys();
}

void NodeSegmentGroup::SetSegmentSaturation(int value) {
  // Out-of-range values are brought to the nearest end: 120 becomes 100 and 10 becomes 30.
  segSaturationBar.intValue = std::clamp(value, 30, 100);
  segSaturationBar.SetDouble(segSaturationBar.intValue);
  StoreSegKeys();
}

void NodeSegmentGroup::SetSegmentWhiteLevel(int value) {
  // The white level covers the full byte range, so 300 becomes 255.
  segWhiteLevelBar.intValue = std::clamp(value, 0, 255);
  segWhiteLevelBar.SetDouble(segWhiteLevelBar.intValue);
  StoreSegKeys();
}

}  // namespace volmira
