// The sequencer's verbs that turn, move and zoom the view.
#include <algorithm>
#include <cmath>

#include "viewer/data/volume_data_set.h"
#include "viewer/link/seq_verbs.h"

namespace volmira {
namespace {

// After each step an angle beyond a half turn either way comes back by a whole turn.
float Wrapped(float angle) {
  if (angle > 1) return angle - 2;
  if (angle < -1) return angle + 2;
  return angle;
}

void RenderStep(LinkHost& host) {
  host.RequestRender();
  host.ClearFrameLayerFlag();
  host.PumpOneMessage();
}

}  // namespace

void SeqAxis(SeqVerbContext& c) {
  const std::string& a1 = c.args.a(1);
  const int d = a1 == "sg" ? 1 : (a1 == "co" ? 2 : 0);
  const bool rev = c.args.a(2) == "rev";
  c.host.SetLampScheme(kLampAxial + d, rev ? 6 : 4);
  c.host.ApplyViewPreset(rev ? 1 : 0, d);
  c.redraw = true;
}

void SeqRotate(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  ViewTransform& view = c.host.View();
  const int steps = a.n() == 3 && a.k(3) > 0 ? std::clamp(a.k(3), 1, 200) : 1;
  if (a.a(1) == "right" || a.a(1) == "left") {
    const float change = static_cast<float>((a.a(1) == "right" ? -1 : 1) * (a.d(2) / 180) / steps);
    for (int s = 0; s < steps; ++s) {
      view.alpha += change;
      RenderStep(c.host);
    }
  } else {
    const float beta = static_cast<float>((a.d(1) / 180) / steps);
    const float gamma = static_cast<float>((a.d(2) / 180) / steps);
    for (int s = 0; s < steps; ++s) {
      view.beta = Wrapped(view.beta + beta);
      view.gamma = Wrapped(view.gamma + gamma);
      RenderStep(c.host);
    }
  }
  if (c.host.GpuPath()) c.host.RequestRender();
  view.base = view.current;
  view.cubeBase = view.cube;
  view.alpha = view.beta = view.gamma = 0;
}

void SeqMove(SeqVerbContext& c) {
  const SeqArgs& a = c.args;
  const VolumeDataSet& d = c.host.Data();
  ViewTransform& view = c.host.View();
  std::array<int, 3> target{};
  int steps = 1;
  bool move = true;
  if (a.a(1) == "center") {
    target = {static_cast<int>(d.width / 2), static_cast<int>(d.height / 2), static_cast<int>(d.depth / 2)};
    if (a.n() == 2) steps = a.k(2);
  } else if (a.n() >= 3) {
    target = {a.k(1), a.k(2), a.k(3)};
    if (a.n() == 4) steps = a.k(4);
    // A pivot outside the volume is not taken, as the view settings do not take one.
    const uint32_t size[3] = {d.width, d.height, d.depth};
    for (int i = 0; i < 3; ++i)
      if (target[static_cast<size_t>(i)] < 0 || static_cast<uint32_t>(target[static_cast<size_t>(i)]) >= size[i])
        move = false;
  } else {
    move = false;
  }
  if (move) {
    steps = std::clamp(steps, 1, 200);
    const std::array<int, 3> from = view.savedPivot;
    for (int k = 1; k <= steps; ++k) {
      for (int i = 0; i < 3; ++i) {
        const int64_t a0 = from[static_cast<size_t>(i)], a1 = target[static_cast<size_t>(i)];
        view.pivot[static_cast<size_t>(i)] = static_cast<int>(a0 + (a1 - a0) * k / steps);
      }
      view.SaveRotationSnapshot(c.host.GpuPath(), c.host.LampOn(kLampNode));
      RenderStep(c.host);
    }
    view.savedPivot = view.pivot;
    if (c.host.GpuPath()) c.host.RequestRender();
  }
  c.host.SyncCenterLamp();
}

void SeqZoom(SeqVerbContext& c) {
  // No zoom of 0 or below: its logarithm has no value and the view would divide by it. Any
  // other ends within the zoom field's range, and the steps stay there too.
  if (c.args.d(1) <= 0) return;
  const double u = c.host.ZoomFactorWithin(c.args.d(1));
  ViewTransform& view = c.host.View();
  const double z0 = view.zoom;
  if (u == z0) return;
  const int steps = c.args.n() == 2 ? std::clamp(c.args.k(2), 1, 200) : 1;
  const double target = std::log(u);
  const double delta = (target - std::log(z0)) / steps;
  double last = z0;
  // At most `steps` steps: the loop ends even where rounding keeps x from passing ln u.
  for (int k = 1; k <= steps; ++k) {
    const double x = std::log(z0) + delta * k;
    if (!((u > z0 && x <= target) || (u <= z0 && x >= target))) break;
    view.zoom = last = std::exp(x);
    c.host.BlitMipToView();
    // The frame at u takes its layers from the view's redraw below.
    if (last != u) c.host.RedrawDrawingLayer(0);
    c.host.SleepMs(33);
  }
  if (last != u) {
    view.zoom = u;
    c.host.BlitMipToView();
  }
  c.host.SetZoomFactor(u);
  c.host.RedrawView();
}

}  // namespace volmira
