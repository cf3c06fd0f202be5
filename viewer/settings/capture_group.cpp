/*
 * Builds a block of lamps, a step field and two buttons on the options panel and turns their
 * clicks into profile entries and calls on CaptureHost, which does the actual capturing. Create
 * has to run first, since it loads the stored choices and gives the controls their windows. After
 * that OnWidgetNotify routes each click by id, and OnCapture decides between stopping a series,
 * starting one and taking a single picture. The chosen format lives in one integer that the three
 * format lamps merely display.
 */
#include "viewer/settings/capture_group.h"

#include <algorithm>
#include <cerrno>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/process_values.h"
#include "viewer/render/capture.h"
#include "viewer/settings/c_opt.h"
#include "viewer/settings/capture_series.h"
#include "viewer/settings/panel_template.h"
#include "viewer/settings/panel_tips.h"

namespace volmira {

namespace {

constexpr int kCapLeftUp = 514, kCapRightUp = 517;
// The frame's top edge at 182 runs through the title label, which spans 180 to 188, so the caption
// sits on the line.
constexpr platform::Rect kCaptureFrame{7, 182, 104, 250};

struct CaptureLabel {
  int id, x, y, w;
  const char* english;
  const char* japanese;
};
// The order matches labels_, because Create and Recaption pair the two arrays by index.
constexpr CaptureLabel kCaptureLabels[4] = {
    {2200, 12, 180, 50, "Capture", "画像出力"},
    {2201, 12, 195, 22, "Show", "表示"},
    {2203, 12, 207, 22, "Type", "形式"},
    {2202, 27, 221, 53, "Rotation - deg", "回転保存 - 角度"},
};

constexpr PanelTip kCaptureTips[] = {
    {2220, "文字情報を含めます", "", ""},
    {2221, "カラーバーとスケールバーを含めます", "", ""},
    {2222, "方向表示インジケータを含めます", "", ""},
    {2211, "JPEG画像保存", "JPEG画像として保存します", ""},
    {2212, "Bitmap画像保存", "Bitmap画像として保存します", ""},
    {2213, "CSVテキストで保存", "カンマ区切りの文字データとして保存します", ""},
    {2214, "一周分の複数画像を保存", "回転で設定した角度ごとに一周分の複数枚の画像を保存します",
     "設定角度が10度の場合、10度ごとに角度を変えた36枚の画像が保存されます"},
    {2522, "ステップ角度", "一枚ごとの変化角度を指定します", "360をこの値で割った数の画像が出力されます"},
    {2215, "表示画像の保存", "表示されている画像をJPEG画像として保存します",
     "等角度～をチェックした場合は１周分の複数画像を保存します"},
    {2216, "画像保存フォルダの表示", "画像を保存したフォルダをエクスプローラで開きます", ""},
};

const std::vector<std::string>& StepList() {
  // Create hands the address of this list to stepNum; static storage keeps it valid until the
  // program ends.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kCaptureStepCount; ++i) v.push_back(CaptureStepText(i));
    return v;
  }();
  return list;
}

}  // namespace

// Reads the profile and not the lamp, so it also answers when the panel was never created. It sees
// a click at once because StoreSwitches writes on each change.
bool CaptureShowSwitch(int k) {
  return LoadProfileInt("Option", "CapShow" + std::to_string(k), kCaptureShowDefault) != 0;
}

void CaptureGroup::Create(COpt& panel, platform::Point) {
  panel_ = &panel;
  for (size_t k = 0; k < labels_.size(); ++k) {
    const CaptureLabel& l = kCaptureLabels[k];
    PlaceGroupControl(panel, labels_[k], l.id, l.x, l.y, l.w, 8);
  }
  static const char* kShow[3] = {"Info", "Bars", "CDiceCube"};
  static const char* kFormat[3] = {"JPEG", "BMP", "CSV"};
  // The value indexes the format lamps and the file extensions, so a stored number outside 0..2 is
  // pulled into range.
  format = std::clamp(LoadProfileInt("Option", "CapFormat", 0), 0, 2);
  for (int k = 0; k < 3; ++k) {
    CLed& show = showLamps[size_t(k)];
    PlaceGroupControl(panel, show, 2220 + k, 36 + 21 * k, 196, 19, 7);
    show.Create("Option", "CapShow" + std::to_string(k), kCaptureShowDefault, kShow[k], 4);
    CLed& f = formatLamps[size_t(k)];
    PlaceGroupControl(panel, f, 2211 + k, 36 + 21 * k, 208, 19, 7);
    // Created without a profile key: the lamps show a single choice, which StoreSwitches saves as
    // CapFormat.
    f.Create("", "", k == format, kFormat[k], 4);
  }
  PlaceGroupControl(panel, rotationLamp, 2214, 16, 222, 8, 6);
  rotationLamp.Create("Option", "CapRotation", 0, kCheckMark, 5, 16);
  PlaceGroupControl(panel, stepNum, 2522, 81, 221, 17, 8);
  // The field holds an index, not degrees: index 7 is the text "6", which gives 60 frames for a
  // full turn.
  stepNum.Create("Option", "CapDegree", 7, 0, kCaptureStepCount - 1, 5, &StepList());
  PlaceGroupControl(panel, captureButton, 2215, 14, 235, 31, 8);
  captureButton.Create("", "", 1, "Capture", 0x10004);
  PlaceGroupControl(panel, folderButton, 2216, 48, 235, 33, 8);
  folderButton.Create("", "", 1, "Show folder", 0x10003);
}

void CaptureGroup::Recaption() {
  for (size_t k = 0; k < labels_.size(); ++k) {
    const CaptureLabel& l = kCaptureLabels[k];
    labels_[k].Setup(-1, LanguageJa ? l.japanese : l.english);
    if (labels_[k].IsCreated()) labels_[k].SetText(LanguageJa ? l.japanese : l.english);
  }
  if (!captureButton.IsCreated()) return;
  // A running series keeps its frame count on the button.
  if (host_.FramesLeft() == 0) SetLedTextJpEn(captureButton, "Capture", "キャプチャ");
  SetLedTextJpEn(folderButton, "Show folder", "フォルダ表示");
  static const char* kEn[3] = {"Info", "Bars", "CDiceCube"};
  static const char* kJa[3] = {"文字", "バー", "ダイス"};
  for (size_t k = 0; k < 3; ++k) SetLedTextJpEn(showLamps[k], kEn[k], kJa[k]);
}

void CaptureGroup::SetToolTips(COpt& panel) { panel.AddToolTips(kCaptureTips); }

void CaptureGroup::Paint(platform::DeviceContext& dc) { PaintGroupFrame(dc, kCaptureFrame); }

void CaptureGroup::SaveSettings() {
  // Before Create has run, format is still 0 and storing it would overwrite the user's choice.
  if (!captureButton.IsCreated()) return;
  StoreSwitches();
  stepNum.SaveProfile();
}

void CaptureGroup::StoreSwitches() {
  for (const CLed& l : showLamps) l.SaveProfile();
  SaveProfileInt("Option", "CapFormat", format);
}

double CaptureGroup::StepDegrees() const { return CaptureStepDegrees(stepNum.index); }

void CaptureGroup::ShowButton(const std::string& caption, int scheme) {
  if (!captureButton.IsCreated()) return;
  captureButton.SetText(caption);
  captureButton.SetColorScheme(scheme, 1);
}

// Exactly the named lamp ends up lit; -1 matches none and turns all three off. The result is
// stored like a click, so it outlasts the session.
void CaptureGroup::SetShow(int which) {
  for (int k = 0; k < 3; ++k) {
    showLamps[size_t(k)].state = k == which ? 1 : 0;
    if (showLamps[size_t(k)].IsCreated()) showLamps[size_t(k)].Draw();
  }
  StoreSwitches();
}

void CaptureGroup::SetFormat(int f) {
  rotationLamp.state = 0;
  if (rotationLamp.IsCreated()) rotationLamp.Draw();
  // An index outside 0..2 darkens the lamps but leaves format and the profile as they were, so the
  // next capture still uses the last format chosen.
  if (f < 0 || f > 2) {
    SelectRadioLamps(formatLamps.data(), 3, -1);
    return;
  }
  format = f;
  SelectRadioLamps(formatLamps.data(), 3, f);
  StoreSwitches();
}

// Returns true for each id of this group even when the event is ignored, so the caller can tell
// whose control it was.
bool CaptureGroup::OnWidgetNotify(int id, int event) {
  if (id == 2215) {
    OnCapture(event);
    return true;
  }
  if (id == 2216) {
    if (event == kCapLeftUp && folderButton.state) {
      const std::string folder = host_.CaptureFolder();
      // The folder is created first, so there is something to open even before the first capture.
      CreateFolderTree(folder);
      host_.OpenFolder(folder);
    }
    return true;
  }
  if (id >= 2211 && id <= 2213) {
    if (event == kCapLeftUp) {
      format = id - 2211;
      SelectRadioLamps(formatLamps.data(), 3, format);
      StoreSwitches();
    }
    return true;
  }
  if (id >= 2220 && id <= 2222) {
    if (event != kCapLeftUp) return true;
    CLed& l = showLamps[size_t(id - 2220)];
    l.state = !l.state;
    l.Draw();
    // Stored right away, since CaptureShowSwitch looks only at the profile.
    StoreSwitches();
    return true;
  }
  if (id == 2214) {
    if (event == kCapLeftUp) rotationLamp.state = !rotationLamp.state, rotationLamp.Draw();
    return true;
  }
  // The step field needs no action here; its index is read when a series starts.
  return id == 2522;
}

// A left release stops a running series; otherwise it starts one if the rotation box is checked,
// or else captures the view once. A right release takes only the slice plane.
void CaptureGroup::OnCapture(int event) {
  if (!captureButton.state) return;
  if (event == kCapLeftUp) {
    if (host_.FramesLeft() > 0) {
      host_.StopSeries();
      ShowButton(LanguageJa ? "キャプチャ" : "Capture", 6);
    } else if (rotationLamp.state) {
      // The check is consumed by the start, so once the series is over the next click takes a
      // single picture.
      rotationLamp.state = 0;
      rotationLamp.Draw();
      host_.StartSeries(StepDegrees());
    } else {
      const std::string path = SingleCapturePath(host_.CaptureFolder(), host_.Stamp(), format);
      if (!host_.CaptureView(path)) {
        // errno is read directly after the failed capture, before another call can overwrite it.
        const std::string text = CaptureFailureText(path, errno);
        host_.ShowMessage(text, text);
      }
    }
    // Shift adds the plane capture to whichever of the three branches ran.
    if (host_.ShiftHeld()) CapturePlane();
  } else if (event == kCapRightUp) {
    CapturePlane();
  }
}

// The overload without arguments asks the host which plane is lit, and the one with three writes
// it. The path passed on has no extension; the format goes along as a number.
void CaptureGroup::CapturePlane() {
  const int plane = host_.CapturePlane();
  if (plane < 0) {
    host_.ShowMessage("等倍画像を出力するには\n[Ax],[Sg],[Co] のいずれかと [C] をオンにする必要があります.",
                      "To output the original size image,\nturn on [C] and each of [Ax],[Sg],[Co].");
    return;
  }
  host_.CapturePlane(JoinPath(host_.CaptureFolder(), host_.Stamp()), plane, format);
}

}  // namespace volmira
