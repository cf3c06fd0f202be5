/*
 * Drops a cloth mesh onto the normalised volume step by step until it converges, is stopped or
 * reaches the iteration cap, then optionally blows it up and builds the surface outputs from it.
 * `working` is the cloth in motion, and `kept` holds it as it was before the blow-up, so that a
 * retry can repeat that last part alone. Draw only fills the picture buffers and marks them
 * pending; Show passes them to the host. `busy` is held from the start of the work until a stop or
 * Finish.
 */
#include "viewer/mask/skin_mask_fit.h"

#include <algorithm>
#include <cmath>

#include "controls/text_format.h"

namespace volmira {

SkinMaskFitter::SkinMaskFitter() : colours(BuildDepthColours()) {}

// Zeroes small bright blobs in the normalised volume. Voxels above the threshold become
// candidates, a flood fill over all 26 neighbours gathers each blob, and its size is written into
// its voxels; the last pass clears those whose size is too small. Seeds are inner voxels, though
// the fill itself runs out to the borders.
void RemoveDebris(MaskVolume& vol, const MaskParams& p, double voxelSize, FitHost& host) {
  const int w2 = vol.w2, h2 = vol.h2, d2 = vol.d2;
  if (voxelSize <= 0 || vol.Count() == 0) return;  // without a voxel size no blob has a size
  constexpr uint16_t kCandidate = 0xFFFF, kReached = 0xFFFE;
  std::vector<uint16_t> label(vol.Count(), 0);
  // Half slice 0 is the deepest, so the range is taken from the top: 30 % of 200 half slices gives
  // z0 = 140.
  const int z0 = (100 - p.gnrRange) * d2 / 100;
  const float threshold = float(p.gnrLevel * 10);
  for (int z = std::max(0, z0); z < d2; ++z)
    for (size_t i = vol.Index(0, 0, z), e = vol.Index(0, 0, z + 1); i < e; ++i)
      if (vol.normalised[i] > threshold) label[i] = kCandidate;
  std::vector<size_t> component, front;
  for (int z = 1; z < d2 - 1; ++z) {
    host.ShowLoop(FormatText("%d", z));
    host.Pump();
    for (int y = 1; y < h2 - 1; ++y)
      for (int x = 1; x < w2 - 1; ++x) {
        const size_t start = vol.Index(x, y, z);
        if (label[start] != kCandidate) continue;
        component.clear();
        component.push_back(start);
        // Marked when queued, not when visited, so no voxel enters the component twice.
        label[start] = kReached;
        // `component` is both queue and result: it grows while `head` walks along it.
        for (size_t head = 0; head < component.size(); ++head) {
          const size_t c = component[head];
          const int cx = int(c % size_t(w2)), cy = int(c / size_t(w2) % size_t(h2)),
                    cz = int(c / (size_t(w2) * h2));
          for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const int nx = cx + dx, ny = cy + dy, nz = cz + dz;
                if (nx < 0 || ny < 0 || nz < 0 || nx >= w2 || ny >= h2 || nz >= d2) continue;
                const size_t ni = vol.Index(nx, ny, nz);
                if (label[ni] != kCandidate) continue;
                label[ni] = kReached;
                component.push_back(ni);
              }
        }
        // The cap keeps sizes clear of the two marker values; a size written as a marker would be
        // taken for an unvisited voxel.
        const uint16_t size = uint16_t(std::min<size_t>(component.size(), 65500));
        for (size_t i : component) label[i] = size;
      }
  }
  const double s = 2 * voxelSize;
  const double r = p.gnrVsize * 0.5 / s;
  // The least size in half-size voxels, whose edge is s. With gnrVsize 8 and voxelSize 0.1, s is
  // 0.2, r is 20 and v is 4188, so blobs of fewer voxels go.
  const int64_t v = int64_t(r * r * (r * 0.5236));
  for (int z = std::max(0, z0); z < d2; ++z)
    for (size_t i = vol.Index(0, 0, z), e = vol.Index(0, 0, z + 1); i < e; ++i)
      if (label[i] > 0 && label[i] < v) vol.normalised[i] = 0;
}

void SkinMaskFitter::Draw(bool final, const ClothField& field, const MaskParams& p,
                          const FitVolume& v) {
  const double zs = field.Zs();
  const int n = working.n, m = working.m;
  std::vector<uint32_t>& pixels = look_.pixels;
  pixels.resize(working.nodes.size());
  int deepest = 0;
  for (int r = 0; r <= m; ++r)
    for (int c = 0; c <= n; ++c) {
      ClothNode& node = working.At(r, c);
      // Maps a mean of zs to 0 and of -zs to 1. A mean of 0 gives 0.5: colour entry 500 and, in a
      // volume 401 slices deep, depth 200. The clamp keeps the entry within 0 to 1000.
      const double l = std::clamp(0.5 / zs * (zs - node.mean), 0.0, 1.0);
      const size_t entry = size_t(int(l * 1000));
      // Full colours mark nodes that have stopped, pale ones those still moving; the final phase
      // draws all in full.
      pixels[size_t(r) * (n + 1) + c] = final || node.stopped ? colours.full[entry] : colours.pale[entry];
      node.depth = uint16_t(int((v.depth - 1) * l));
      deepest = std::max<int>(deepest, node.depth);
      if (p.showMaskNodes) {
        PointRecord& q = shownNodes_[size_t(r) * (n + 1) + c];
        // Node coordinates run from -1 to 1 across the volume: x = 0 in a width of 513 becomes
        // 256.
        q.x = uint16_t(int((v.width - 1) * (node.x + 1) * 0.5));
        q.y = uint16_t(int((v.height - 1) * (node.y + 1) * 0.5));
        q.z = node.depth;
        q.attribute = 0;
      }
    }
  look_.width = n + 1, look_.height = m + 1;
  look_.depthPercent = final || v.depth < 2 ? 0 : deepest * 100 / int(v.depth - 1);
  look_.nodes = p.showMaskNodes;
  look_.pending = true;
}

void SkinMaskFitter::Show(FitHost& host) {
  if (!look_.pending) return;
  // Cleared first, so the same picture is not sent again by the call at the end of the fit.
  look_.pending = false;
  host.ShowMeshPreview(look_.width, look_.height, look_.pixels);
  host.ShowDepthBar(look_.depthPercent);
  if (look_.nodes) host.ShowMeshNodes(shownNodes_);
}

// A fresh fit normalises the volume and lets the cloth fall; a retry skips both and starts from
// `kept`. Each kNotRun return comes before `busy` is set and leaves the cloth and the last result
// untouched.
FitOutcome SkinMaskFitter::Fit(bool retry, const MaskParams& p, MaskVolume& volume,
                               const FitVolume& v, FitHost& host) {
  if (busy || !volume.prepared || volume.Count() == 0 || v.width == 0 || v.height == 0 || v.depth == 0)
    return FitOutcome::kNotRun;
  // A volume prepared for a set of another size: the cloth would read past its end.
  if (volume.w2 != int(v.width / 2) || volume.h2 != int(v.height / 2) || volume.d2 != int(v.depth / 2))
    return FitOutcome::kNotRun;
  ClothField field;
  field.volume = &volume;
  field.width = v.width, field.height = v.height, field.depth = v.depth;
  field.trimAreaOn = v.trimAreaOn;
  field.tissueLevel = p.tissueLv;
  field.endVelocity = p.endVel;
  field.blowForce = p.blowForce;
  field.pump = [this, &host] { host.PumpShowing([this, &host] { Show(host); }); };
  // Whatever way the fit ends, the screen is left with the cloth as it ended.
  struct ShowAtEnd {
    SkinMaskFitter& fitter;
    FitHost& host;
    ~ShowAtEnd() { fitter.Show(host); }
  } showAtEnd{*this, host};
  if (retry) {
    if (!CanRetry()) return FitOutcome::kNotRun;
    busy = true;
    return BlowUpAndFinish(p, field, v, host);
  }
  const uint32_t level = volume.levels[size_t(std::clamp(p.selPtLevel, 0, 4))];
  if (level == 0) return FitOutcome::kNotRun;  // a level of 0 normalises nothing
  busy = true;
  iterations = 0;
  capped = false;
  const int n = int(p.density);
  // Both meshes get the same grid, as their states are copied from one to the other.
  for (ClothMesh* mesh : {&working, &kept}) {
    mesh->Build(n, n, p.edgeFree);
    mesh->spring = p.spring;
    mesh->damping = p.dumper;
    mesh->mass = p.mass;
  }
  shownNodes_.assign(working.nodes.size(), PointRecord{});
  const float scale = 1.0f / float(level);
  // The chosen level becomes 1000: with level 20000 a voxel of 5000 turns into 250. RemoveDebris
  // relies on this scale, where gnrLevel * 10 makes gnrLevel a percentage of the level.
  for (size_t i = 0; i < volume.Count(); ++i) volume.normalised[i] = float(volume.volume[i]) * 1000.0f * scale;
  if (p.gnrRange > 0) RemoveDebris(volume, p, v.voxelSize, host);
  const double zs = field.Zs();
  const double c0[3] = {-1, -1, zs}, c1[3] = {1, -1, zs}, c2[3] = {1, 1, zs}, c3[3] = {-1, 1, zs};
  working.Init(c0, c1, c2, c3);
  working.converged = 0;
  working.Step(false, field);
  Draw(false, field, p, v);
  // Whatever the first step stopped is released again, so the loop starts with the whole cloth
  // free.
  for (ClothNode& node : working.nodes) node.movable = 1, node.stopped = 0;
  working.converged = 0;
  iterations = 0;
  for (;;) {
    host.ShowLoop(FormatText("%d", iterations + 1));
    const int stopped = working.Step(false, field);
    host.ShowStoppedBar(stopped * 100 / (working.n + 1) / (working.m + 1));
    Draw(false, field, p, v);
    if (working.converged || host.StopRequested()) break;
    // Counts only steps that lead to another: converging in the fifth step leaves 4 here, while
    // the host was shown 5.
    if (++iterations >= iterationCap) {
      capped = true;
      break;
    }
  }
  // Saved before the stop is looked at, so a stopped fit leaves its cloth in `kept` too.
  kept.CopyStateFrom(working);
  if (!p.postBlowUp) {
    if (host.StopRequested()) {
      host.ClearStop();
      busy = false;
      return FitOutcome::kStopped;
    }
    return Finish(p, v, host);
  }
  // A stop still pending is left standing; it is answered after the first blow pass, or by the
  // separate check there when there are no passes.
  return BlowUpAndFinish(p, field, v, host);
}

FitOutcome SkinMaskFitter::BlowUpAndFinish(const MaskParams& p, ClothField& field,
                                           const FitVolume& v, FitHost& host) {
  working.CopyStateFrom(kept);
  for (ClothNode& node : working.nodes) node.movable = 1, node.stopped = 0;
  // Draw writes this array by node index, so its size must match before the first Draw.
  if (shownNodes_.size() != working.nodes.size()) shownNodes_.assign(working.nodes.size(), PointRecord{});
  const int passes = BlowPassCount(p.blowTimesIndex);
  Draw(true, field, p, v);
  auto stop = [&] {
    host.ClearStop();
    busy = false;
    return FitOutcome::kStopped;
  };
  for (int k = 0; k < passes; ++k) {
    const int stopped = working.Step(true, field);
    host.ShowStoppedBar(stopped * 100 / (working.n + 1) / (working.m + 1));
    Draw(true, field, p, v);
    if (host.StopRequested()) return stop();
  }
  if (passes == 0 && host.StopRequested()) return stop();
  return Finish(p, v, host);
}

FitOutcome SkinMaskFitter::Finish(const MaskParams& p, const FitVolume& v, FitHost& host) {
  // Sends the last cloth picture before the surface is built rather than after.
  Show(host);
  // The build counts in the same loop text, so the iteration number is put back afterwards.
  const std::string before = host.LoopText();
  result = BuildSurfaceOutputs(working, v.width, v.height, v.depth, p.edgeFree,
                               [&](int k) { host.ShowLoop(FormatText("%d", k)); });
  host.ShowLoop(before);
  busy = false;
  return FitOutcome::kComplete;
}

}  // namespace volmira
