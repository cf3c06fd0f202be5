#include "viewer/tracing/c_trc.h"

#include <algorithm>

#include "controls/dpi_scaling.h"
#include "controls/process_values.h"
#include "platform/key_state.h"
#include "viewer/tracing/trace_colors.h"

namespace volmira {

namespace {

constexpr int kLeftUp = 514;
int Du(int v) { return ScaleByDpiStep(v * 3 / 2, DpiStep); }
platform::Rect R(int x, int y, int w, int h) { return platform::Rect{Du(x), Du(y), Du(x + w), Du(y + h)}; }

struct LampPlace {
  int id, x, y;
};
constexpr LampPlace kLamps[] = {{5132, 8, 8},   {5133, 40, 8},  {5126, 72, 8}, {5127, 104, 8},
                                {5128, 136, 8}, {5135, 168, 8}, {5136, 200, 8}};

platform::DialogTemplate TrcTemplate() {
  platform::DialogTemplate t;
  t.title = "Trc";
  t.rect = platform::Rect{500, 500, 500 + Du(241), 500 + Du(249)};
  t.style = platform::kWsPopup;
  t.exStyle = platform::kWsExToolWindow;
  for (const LampPlace& l : kLamps) {
    platform::DialogControl c;
    c.id = uint32_t(l.id);
    c.rect = R(l.x, l.y, 28, 10);
    t.controls.push_back(c);
  }
  return t;
}

}  // namespace

CTrc::CTrc(TracerHost& host, platform::Window* owner)
    : platform::Dialog(TrcTemplate(), owner), tracer(host), host_(host) {}

void CTrc::DoDataExchange() {
  BindControl(5132, add_);
  BindControl(5133, delete_);
  BindControl(5126, clear_);
  BindControl(5127, start_);
  BindControl(5128, save_);
  BindControl(5135, output_);
  BindControl(5136, exec_);
}

bool CTrc::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  add_.Create("", "", 1, "Add", 0x10004);
  delete_.Create("", "", 0, "Del", 0x10002);
  clear_.Create("", "", 0, "Clear", 0x10002);
  start_.Create("", "", 0, "START", 0x90005);
  save_.Create("", "", 0, "Save", 0x10007);
  output_.Create("", "", 0, "Output", 0x10006);
  exec_.Create("", "", 0, "Exec", 0x10003);
  return true;
}

void CTrc::ShowPanel(bool show) {
  if (!IsCreated()) return;
  ShowWindow(show ? platform::kSwShowNA : platform::kSwHide);
}

void CTrc::OnViewClick(int x, int y) {
  tracer.OnViewClick(x, y, platform::IsKeyDown(platform::kVkMenu));
  if (start_.IsCreated()) start_.state = tracer.startLamp, start_.Draw();
}

platform::LResult CTrc::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

void CTrc::OnWidgetNotify(int id, int event) {
  if (event != kLeftUp) return;
  switch (id) {
    case 5132: tracer.AddTrace(); break;
    case 5133: tracer.DeleteCurrentTrace(); break;
    case 5126:
      if (TraceRecord* t = tracer.Current()) t->ResetResult();
      break;
    case 5127:
      if (tracer.engine().state() != TraceEngine::kIdle) tracer.StopTracing();
      else tracer.StartTracing();
      break;
    case 5128: tracer.SaveTraces(false); break;
    case 5135: tracer.SaveTraceValues(); break;
    case 5136: tracer.ConvertTracesToTrim(-1); break;
    default: break;
  }
}

bool CTrc::StartTracing(bool /*all*/) {
  tracer.StartTracing();
  return false;
}

void CTrc::AddTrace(int colorIndex) {
  tracer.newTraceColor = TraceColorTable::Wrap(colorIndex);
  tracer.AddTrace();
}

void CTrc::MoveTo(int x, int y) {
  const platform::Rect r = GetWindowRect();
  MoveWindow(x, y, r.Width(), r.Height());
}

void CTrc::SetSizes(int fixedNode, int traceNode, int traceLine) {
  int* sizes[] = {&tracer.draw.fixedNodeSize, &tracer.draw.traceNodeSize, &tracer.draw.traceLineSize};
  const int given[] = {fixedNode, traceNode, traceLine};
  for (int i = 0; i < 3; ++i)
    if (given[i] != -1) *sizes[i] = std::clamp(given[i], 1, 16);
  RedrawOverlay();
}

void CTrc::EndNodeInput() {
  // The selection is cleared: the next click begins a new trace.
  tracer.current = -1;
  RedrawOverlay();
}

void CTrc::RedrawTraceOverlays() { RedrawOverlay(); }

void CTrc::SetHideLamp(bool on) {
  tracer.hideLamp = on;
  ShowHideLamp();
}

void CTrc::ShowHideLamp() {}

void CTrc::DrawTraces() {}

void CTrc::RedrawOverlay() {
  tracer.hideLamp = false;
  host_.ClearOverlays();
  DrawTraces();
  if (autoTraceLamp) host_.PaintTrackerNodes();
}

void CTrc::DeleteNearestInputNode(int x, int y) { tracer.DeleteNearestInputNode(x, y); }

bool CTrc::AddTracerNode(uint16_t x, uint16_t y, uint16_t z) {
  if (!tracer.Current()) return false;
  tracer.AddInputNode(x, y, z);
  return true;
}

void CTrc::SelectTrace(int index) {
  // The sequencer's slot index is checked: one naming no trace selects none.
  tracer.current = index >= 0 && index < static_cast<int>(tracer.traces.size()) ? index : -1;
}

}  // namespace volmira
