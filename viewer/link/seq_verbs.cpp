// The sequencer's verbs of the display, the data set, the panels and captures.
#include "viewer/link/seq_verbs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "controls/paths.h"
#include "controls/time_stamp.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/link/data_paths.h"
#include "viewer/render/capture.h"
#include "viewer/settings/plugin_launch.h"

namespace volmira {
namespace {

using Verb = void (*)(SeqVerbContext&);

void Init(SeqVerbContext& c) {
  if (!c.host.RunReset(c.args.a(1))) return;
  c.redraw = true;
  if (c.host.GpuPath()) c.host.RequestRender();
}

void Brightness(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  c.redraw = true;
  if (a.n() == 0) {
    c.host.SetBrightness(0);
  } else if (a.n() <= 2) {
    if (a.n() == 2 && a.k(2) >= -2 && a.k(2) <= 2) c.host.Options().SetMagBright(a.k(2));
    c.host.SetBrightness(std::clamp(a.d(1), -10.0, 10.0));
  }
}

void Contrast(SeqVerbContext& c) {
  c.redraw = true;
  if (c.args.n() == 0) c.host.Options().SetContrast(1.0);
  if (c.args.n() == 1) c.host.Options().SetContrast(std::clamp(c.args.d(1), 0.25, 4.0));
}

void Gamma(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  c.redraw = true;
  const double value = a.n() == 0 ? 1.0 : std::clamp(a.d(1), 0.25, 2.0);
  c.host.Options().SetGamma(a.n() == 2 && a.a(2) == "log", value);
}

void Window(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  const double u = a.d(1), v = a.d(2);
  // A centre of 0 or below has no logarithm and a width of 0 no ratio: such a window is
  // refused rather than turned into infinite settings.
  if (u <= 0 || (a.n() == 2 && v == 0)) return;
  OptionsLink& options = c.host.Options();
  options.ShowWindowFields(static_cast<int>(u), a.n() == 2 ? static_cast<int>(v) : -1);
  c.host.SetBrightness(10 * std::log10(5000 / u) - 5 * options.MagBright());
  options.SetContrast(a.n() == 2 ? 2 * u / v : 1.0);
  c.redraw = true;
}

void PlugIn(SeqVerbContext& c) {
  LinkHost& host = c.host;
  // The plug-in reads the view settings: it starts all the same when they could not be
  // written, and the end says that they were not.
  if (!host.SaveViewSettings()) c.failed = true;
  // The name as received, not lower-cased: the folder's own spelling is found from it.
  const std::string name = c.arguments.substr(0, c.arguments.find(','));
  const bool close = c.args.a(2) == "close";
  const auto plugIn = FindPlugInProgram(JoinPath(host.ProgramFolder(), "plug-in"), name);
  if (!plugIn) {
    host.ShowMessage("This module cannot be launched.");
    c.failed = true;
    return;
  }
  const std::string dataPath = host.Data().dataPath;
  if (host.FindTitledWindow(PlugInWindowTitle(plugIn->name))) {
    host.SetClipboardText(PlugInAddressedText(plugIn->name, host.ViewerId(), close ? "close" : dataPath));
    return;
  }
  if (close) return;  // nothing runs that could be closed
  if (!host.StartPlugIn(*plugIn, LaunchCommandLine(host.ViewerId(), dataPath))) {
    host.ShowMessage("This module cannot be launched.");
    c.failed = true;
  }
}

// The statistics of one segment unit computed again and shown.
void ShowSegmentStats(MaskLink& mask, int unit) {
  mask.SetSegmentSelector(unit);
  mask.ComputeStats();
  mask.ShowStats();
}

void Segment(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  LinkHost& host = c.host;
  VolumeDataSet& d = host.Data();
  OptionsLink& options = host.Options();
  const int u = a.n() >= 2 ? a.k(2) - 1 : -1;
  const uint8_t bit = u >= 0 && u <= 7 ? static_cast<uint8_t>(1u << u) : 0;
  const bool open = d.voxelCount > 0 && d.segmentLabels && d.trimMask;
  const std::string& k = a.a(1);
  if (k == "store" || k == "add") {
    if (open) {
      const uint8_t level = static_cast<uint8_t>(std::clamp(host.TrimShowLevel(), 0, 255));
      const bool store = k == "store";
      for (uint64_t i = 0; i < d.voxelCount; ++i) {
        if (d.trimMask[i] >= level)
          d.segmentLabels[i] |= bit;
        else if (store)
          d.segmentLabels[i] &= static_cast<uint8_t>(~bit);
      }
      d.segmentLabels[d.voxelCount] = 1;
    }
    for (int unit = 0; unit < 8; ++unit) options.SetSegmentUnit(unit, unit == u);
    host.RequestRedraw(kLinkSegmentStats);
  } else if (k == "erase") {
    if (open) {
      if (a.a(2) == "all") {
        std::memset(d.segmentLabels.get(), 0, d.voxelCount);
      } else {
        for (uint64_t i = 0; i < d.voxelCount; ++i) d.segmentLabels[i] &= static_cast<uint8_t>(~bit);
      }
      d.segmentLabels[d.voxelCount] = 1;
    }
    if (a.a(2) == "all")
      host.RequestRedraw(kLinkSegmentStats);
    else
      ShowSegmentStats(host.Mask(), u);
  } else if (k == "show") {
    options.SetSegmentDisplay(true);
    if (!a.a(2).empty()) {
      for (int unit = 0; unit < 8; ++unit) options.SetSegmentUnit(unit, false);
      // Units are named by their captions "1" to "8"; other characters name none.
      for (char ch : a.a(2))
        if (ch >= '1' && ch <= '8') options.SetSegmentUnit(ch - '1', true);
    }
  } else if (k == "hide") {
    options.SetSegmentDisplay(false);
  } else if (k == "param") {
    if (a.n() >= 2 && a.a(2) != ".") options.SetSegmentSaturation(a.k(2));
    if (a.n() >= 3) options.SetSegmentWhiteLevel(a.k(3));
  } else if (k == "update") {
    if (!host.SaveSegmentFile()) c.failed = true;
    if (open) d.segmentLabels[d.voxelCount] = 0;
  }
  host.SetLamp(kLampTrim, false);
  c.redraw = true;
}

void SegInfo(SeqVerbContext& c) {
  const std::string& k = c.args.a(1);
  if (k == "open" || k == "close") {
    // The lamp follows, as for the panel's own ×: the data set's line and [Seg] keep the panel.
    c.host.Mask().ShowSegInfoPanel(k == "open");
    c.host.Options().SetSegmentInfoLamp(k == "open");
  }
  if (k == "update") {
    VolumeDataSet& d = c.host.Data();
    if (!c.host.SaveSegmentFile()) c.failed = true;
    if (d.voxelCount > 0 && d.segmentLabels) d.segmentLabels[d.voxelCount] = 0;
    c.host.RequestRedraw(kLinkSegmentStats);
  }
}

void Trimming(SeqVerbContext& c) {
  const std::string& k = c.args.a(1);
  if (k == "on" || k == "off") c.host.SetTrimDisplay(k == "on");
  c.redraw = true;
}

constexpr int kLeftUp = 514, kRightUp = 517;

// The "T" lamp serves the tracer (trace mode 1) or the tracker (2), positive while its panel
// is open: a right release switches to the other panel, a left release opens or closes.
void SwitchTracePanel(LinkHost& host, int otherPanel, int leftWhen) {
  const int mode = host.TraceMode();
  if (std::abs(mode) == otherPanel)
    host.ReleaseOnLamp(kLampTrace, kRightUp);
  else if (mode == leftWhen)
    host.ReleaseOnLamp(kLampTrace, kLeftUp);
}

// "hide" and "show" of both panels' drawings.
void ShowTraceDrawings(SeqVerbContext& c, bool show, void (TracingLink::*redraw)()) {
  TracingLink& t = c.host.Tracing();
  if (show)
    (t.*redraw)();
  else
    t.ClearTraceLayer();
  t.SetHideLamp(0, !show);
  t.SetHideLamp(1, !show);
  c.redraw = true;
}

void Tracing(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  LinkHost& host = c.host;
  TracingLink& t = host.Tracing();
  const std::string& k = a.a(1);
  const int mode = host.TraceMode();
  if (k == "open") {
    if (std::abs(mode) == 2 || mode == -1)
      SwitchTracePanel(host, 2, -1);
    else
      host.SleepMs(100);
    if (a.a(2) == "demo") {
      t.ClearTraceList();
      t.SetTracerDemo(true);
    }
  } else if (k == "close") {
    if (a.a(2) == "nosave") t.SetTracerSave(false);
    SwitchTracePanel(host, 2, 1);
  } else if (k == "size") {
    if (a.n() == 1)
      t.SetTracerSizes(10, 8, 8);
    else
      t.SetTracerSizes(a.k(2), a.n() >= 3 ? a.k(3) : -1, a.n() >= 4 ? a.k(4) : -1);
  } else if (k == "start") {
    const bool all = a.a(2) == "all";
    c.deferEnd = t.StartTracing(all) && !all;
  } else if (k == "new") {
    t.AddTrace(a.k(2));
  } else if (k == "node") {
    t.AddTracerNode(static_cast<uint16_t>(a.k(2)), static_cast<uint16_t>(a.k(3)), static_cast<uint16_t>(a.k(4)));
    if (host.GpuPath())
      c.redraw = true;
    else
      host.SleepMs(300);
  } else if (k == "end") {
    t.EndNodeInput();
  } else if (k == "trim") {
    t.ConvertTracesToTrim(a.k(2) - 1);
    host.CancelRedraw(kLinkRender);
    c.redraw = true;
  } else if (k == "hide" || k == "show") {
    ShowTraceDrawings(c, k == "show", &TracingLink::RedrawTraceOverlays);
  } else if (k == "select") {
    t.SelectTrace(a.k(2) - 1);
  } else if (k == "delete") {
    t.DeleteTrace();
  }
}

void Tracking(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  LinkHost& host = c.host;
  TracingLink& t = host.Tracing();
  const std::string& k = a.a(1);
  if (k == "open") {
    SwitchTracePanel(host, 1, -2);
    if (a.a(2) == "demo") t.StartTrackerDemo();
  } else if (k == "close") {
    if (a.a(2) == "nosave") t.SetTrackerSave(false);
    SwitchTracePanel(host, 1, 2);
  } else if (k == "size") {
    if (a.n() == 1) t.SetTrackerSizes(10, 8);
    else t.SetTrackerSizes(a.k(2), a.n() >= 3 ? a.k(3) : -1);
  } else if (k == "start") {
    t.StartTracking();
  } else if (k == "node") {
    t.AddTrackerNode(static_cast<uint16_t>(a.k(2)), static_cast<uint16_t>(a.k(3)), static_cast<uint16_t>(a.k(4)));
  } else if (k == "trim") {
    t.SetHideLamp(1, true);
    t.ClearTraceLayer();
    t.ConvertRegionToTrim();
    host.CancelRedraw(kLinkRender);
    c.redraw = true;
  } else if (k == "hide" || k == "show") {
    ShowTraceDrawings(c, k == "show", &TracingLink::RedrawTrackOverlay);
  }
}

void ReadData(SeqVerbContext& c) {
  // The path as received; a relative one lies in the program folder.
  if (c.arguments.empty()) return;
  const std::string path = c.arguments[0] == '/' ? c.arguments : JoinPath(c.host.ProgramFolder(), c.arguments);
  // Only the set open is not read again: a path whose open failed is tried once more.
  if (path == c.host.Data().dataPath && c.host.Data().voxelCount > 0) return;
  if (!CheckDataFile(c.host, path)) {
    c.failed = true;
    return;
  }
  // The data set left is saved first: a file it could not write makes the end say so, as
  // does a file the loader refused (it has said why and left no data set open).
  if (!c.host.OpenDataSet(path) || c.host.Data().voxelCount == 0) c.failed = true;
  c.redraw = true;
}

void Color(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  LinkHost& host = c.host;
  host.Options().SetSegmentDisplay(false);
  const std::string& k = a.a(1);
  int mode = 0;
  if (k == "grayscale") {
    mode = 1;
  } else if (k == "depth") {
    host.SetLamp(kLampTop, true);
    host.SetLamp(kLampSkin, false);
    mode = 2;
  } else if (k == "mask") {
    host.UseSurfaceForColours();
    mode = 3;
  } else if (k == "diff") {
    mode = 4;
  } else if (k == "sfac") {
    mode = 5;
  } else if (k != "range" || a.n() < 3) {
    return;
  }
  if (k != "range") host.SetDisplayMode(mode);
  if ((a.n() == 3 || a.n() == 4) && a.d(2) < a.d(3)) host.SetBarRange(mode, a.d(2), a.d(3));
  if (k != "range")
    host.SetReverse(mode / 2, (a.n() == 2 || a.n() == 4) && a.a(a.n()) == "rev");
  c.redraw = true;
}

void Slab(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  const std::string& k = a.a(1);
  if (k == "top") {
    c.host.SetDepthReference(0);
  } else if (k == "skin") {
    if (c.host.LampEnabled(kLampSkin)) c.host.SetDepthReference(1);
  } else if (k != "range" || a.n() < 3) {
    return;
  }
  if (a.d(2) < a.d(3)) {
    c.host.SetSlab(a.d(2), a.d(3));
    c.redraw = true;
  }
}

void Mask(SeqVerbContext& c) {
  LinkHost& host = c.host;
  MaskLink& mask = host.Mask();
  const std::string& k = c.args.a(1);
  if (k == "open" && !host.LampOn(kLampMask)) {
    host.SetLamp(kLampMask, true);
    mask.ShowMaskPanel(true);
    mask.PrepareMaskVolume();
  } else if (k == "close" && host.LampOn(kLampMask)) {
    host.SetLamp(kLampMask, false);
    mask.ShowMaskPanel(false);
  } else if (k == "create") {
    // The fit runs on the half-size volume of the open data set: with the panel closed that
    // volume is missing, or is still the one of a set opened before, whose mask would then be
    // written beside this one. The preparation keeps a volume already made for this set.
    mask.PrepareMaskVolume();
    // Only a complete fit is saved: a stopped one leaves the old map. No mask made is a
    // command not carried out: its sender must not go on as if it were.
    if (mask.FitSkinMask(0) != 1) {
      const std::string why = mask.NoMaskText(host.LanguageJa());
      host.ShowMessage(!why.empty() ? why : host.LanguageJa() ? "マスクを作成できませんでした." : "The mask could not be made.");
      c.failed = true;
    } else if (!mask.SaveSkinMask()) {
      c.failed = true;
    } else {
      // Saved: the next open has no unsaved mask to ask about (a script would wait on it).
      mask.ClearUnsavedMark();
    }
  } else if (k == "erase") {
    VolumeDataSet& d = host.Data();
    if (d.voxelCount > 0 && d.surfaceMap)
      std::fill(d.surfaceMap.get(), d.surfaceMap.get() + static_cast<size_t>(d.width) * d.height, uint16_t{0});
  }
}

void Node(SeqVerbContext& c) {
  const std::string& k = c.args.a(1);
  const bool on = c.host.LampOn(kLampNode);
  if ((k == "show" && !on) || (k == "hide" && on)) c.host.ReleaseOnLamp(kLampNode, kLeftUp);
}

void DeepBoost(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  OptionsLink& options = c.host.Options();
  const std::string& k = a.a(1);
  if (k == "on") {
    c.host.SetDepthReference(1);
    options.SetDepthBoost(true);
  } else if (k == "off") {
    options.SetDepthBoost(false);
  } else if (k == "gain") {
    options.SetDepthBoostGain(a.d(2), a.d(3));
  } else if (k == "range") {
    options.SetDepthBoostRange(a.d(2), a.d(3));
  }
  c.host.BuildDepthGain();
  c.redraw = true;
}

void DiffBoost(SeqVerbContext& c) {
  if (!c.host.Data().hasPartner) return;
  const SeqArgs& a = c.args;
  OptionsLink& options = c.host.Options();
  const std::string& k = a.a(1);
  if (k == "on" || k == "off") options.SetDiffBoost(k == "on");
  if (k == "gain") options.SetDiffBoostGain(a.d(2), a.d(3));
  if (k == "range") options.SetDiffBand(a.k(2), a.k(3));
  if (k == "cutoff") options.SetDiffCutoff(a.a(2) == "on");
  c.host.BuildDiffGain();
  c.redraw = true;
}

void Capture(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  const std::string& k = a.a(1);
  if (k == "output") {
    const std::optional<std::string> path =
        FreeCapturePath(JoinPath(c.host.DataFolder(), "capture"), a.n() >= 2 ? a.a(2) : MakeDateStamp(-3));
    if (!path) {
      c.host.ShowMessage((c.host.LanguageJa() ? "キャプチャの名前にはフォルダを含められません.\n"
                                              : "The capture name must be a plain file name.\n") + a.a(2));
      c.failed = true;
      return;
    }
    if (!c.host.CaptureView(*path + ".jpg")) {
      c.host.ShowMessage(CaptureFailureText(*path + ".jpg", errno));
      c.failed = true;
    }
  } else if (k == "show") {
    const std::string& w = a.a(2);
    c.host.Options().SetCaptureShow(w == "info" ? 0 : w == "bars" ? 1 : w == "dice" ? 2 : -1);
  } else if (k == "type") {
    const std::string& w = a.a(2);
    c.host.Options().SetCaptureFormat(w == "jpeg" ? 0 : w == "bmp" ? 1 : w == "csv" ? 2 : -1);
  }
}

void Save(SeqVerbContext& c) {
  if (c.args.a(1) == "all" && !c.host.SaveViewSettings()) c.failed = true;
}

struct SeqVerb {
  const char* verb;
  Verb run;
  bool numeric;  // refused when a piece holds a number beyond kSeqNumberBound
};
constexpr SeqVerb kSeqVerbs[] = {
    {"init", Init, false},          {"brightness", Brightness, true}, {"contrast", Contrast, true},
    {"gamma", Gamma, true},         {"window", Window, true},         {"plug-in", PlugIn, false},
    {"segment", Segment, false},    {"seginfo", SegInfo, false},      {"trimming", Trimming, false},
    {"tracing", Tracing, false},    {"tracking", Tracking, false},    {"axis", SeqAxis, false},
    {"rotate", SeqRotate, true},    {"move", SeqMove, false},         {"zoom", SeqZoom, true},
    {"read data", ReadData, false}, {"color", Color, true},           {"slab", Slab, true},
    {"mask", Mask, false},          {"node", Node, false},            {"deep boost", DeepBoost, true},
    {"diff boost", DiffBoost, true}, {"capture", Capture, false},     {"save", Save, false},
};

}  // namespace

void RunSeqVerb(const std::string& verb, SeqVerbContext& c) {
  for (const SeqVerb& v : kSeqVerbs) {
    if (verb != v.verb) continue;
    if (v.numeric && !c.args.bounded) return;
    v.run(c);
    return;
  }
  // A verb the viewer does not know was not carried out: its sender must not take it as done.
  c.host.ShowMessage((c.host.LanguageJa() ? "不明なシーケンスコマンドです: " : "Unknown sequencer command: ") + verb);
  c.failed = true;
}

}  // namespace volmira
