/*
 * Carries a trace from click to saved file: a client point becomes a voxel through the
 * projection's source map, voxels become the current trace's input nodes, and the engine turns
 * these into a result over timer ticks. The slot in `current` picks the record to work on, while
 * batchState and batchRow_ lead a run over the list rows. Node edits drop the old result, set the
 * lamps and end in Changed(), so rows and overlays follow. StartTracing and StartAll only prepare;
 * the stepping is done by StepTracing.
 */
#include "viewer/tracing/tracer.h"

#include <algorithm>
#include <cmath>

#include "controls/process_values.h"
#include "viewer/data/side_files.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/trace_values.h"

namespace volmira {

namespace {

// Squared, since it is only compared, and in 64 bits: a difference of 50000 squares to 2.5e9, past
// a 32-bit int.
int64_t Dist2(const NodePoint& a, const NodePoint& b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

Tracer::Tracer(TracerHost& host) : host_(host) { BuildSearchDirections(); }

void Tracer::BuildSearchDirections() {
  // The directions are built from these two parameters, so this must run again after either
  // changes. The qualifier is needed because the plain name would find this member.
  directions = volmira::BuildSearchDirections(params.sphereDivide, params.movableRange);
}

TraceVolume Tracer::View() {
  const VolumeDataSet& v = host_.Volume();
  return {v.voxels.get(), v.width, v.height, v.depth,
          std::max<double>(1.0, v.valueLevels[3])};
}

void Tracer::RefreshList() {
  // The order matters: rebuilding and sorting move the rows, so the selection is set last, by
  // slot.
  list.Rebuild(traces, host_.Volume().voxelSize);
  list.Sort(list.lastSortColumn);
  list.SelectSlot(current);
}

void Tracer::Changed() {
  RefreshList();
  host_.RedrawOverlays();
}

bool Tracer::AddTrace() {
  if (static_cast<int>(traces.size()) >= kMaxTraces) return false;
  TraceRecord t;
  t.id = static_cast<int>(traces.size()) + 1;
  t.colorIndex = newTraceColor;
  traces.push_back(t);
  current = static_cast<int>(traces.size()) - 1;
  // An empty trace is nothing to save: Save waits for a result or a deletion.
  Changed();
  return true;
}

void Tracer::DeleteCurrentTrace() {
  if (!Current()) return;
  // Stopped before erasing: later records move down a slot, and the next step would be handed a
  // different trace.
  engine_.Stop();
  traces.erase(traces.begin() + current);
  // Ids stay slot + 1: deleting the second of three turns id 3 into 2.
  for (size_t i = 0; i < traces.size(); ++i) traces[i].id = static_cast<int>(i) + 1;
  // Deleting the last slot selects the one before it; deleting the only trace gives -1.
  current = std::min(current, static_cast<int>(traces.size()) - 1);
  saveLamp = true;
  Changed();
}

void Tracer::ClearTraceList() {
  engine_.Stop();
  batchState = 0;
  traces.clear();
  current = -1;
  startLamp = false;  // no trace to start
  ShowCheckLamp();
  Changed();
}

void Tracer::ShowCheckLamp() {
  const std::string& data = host_.Volume().dataPath;
  checkLamp = !data.empty() && side_files::SideFileExists(TraceValueFilePath(data));
}

bool Tracer::Pick(int x, int y, NodePoint& out) {
  const VolumeDataSet& v = host_.Volume();
  uint16_t u = 0, w = 0;
  if (host_.Opening() || !v.mipSource || v.voxelCount == 0 || !host_.ScreenToMipPixel(x, y, &u, &w))
    return false;
  // Three values per pixel, row by row: with mipSize 128, pixel (50, 33) starts at (33 * 128 + 50)
  // * 3 = 12822.
  const uint16_t* s = &v.mipSource[(static_cast<uint64_t>(w) * v.mipSize + u) * 3];
  if (s[0] == 0 && s[1] == 0 && s[2] == 0) return false;  // no voxel reached this pixel
  if (s[0] >= v.width || s[1] >= v.height || s[2] >= v.depth) return false;
  out = {s[0], s[1], s[2], 0};
  host_.SetPickedValue(View().At(out.x, out.y, out.z));
  return true;
}

bool Tracer::PickBrightest(int x, int y, NodePoint& out) {
  if (!Pick(x, y, out)) return false;
  const TraceVolume view = View();
  const int r = params.autoReplacer;
  int best = 0;
  // A radius of 3 examines 7 x 7 pixels. Only a greater value replaces the candidate, so ties keep
  // the first one found, and where all values are 0 the clicked voxel stands.
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i) {
      NodePoint p;
      if (!Pick(i, j, p)) return false;
      const int value = view.At(p.x, p.y, p.z);
      if (value > best) best = value, out = p;
    }
  return true;
}

void Tracer::OnViewClick(int x, int y, bool altHeld) {
  if (!Current() && !AddTrace()) return;
  TraceRecord& t = *Current();
  const int n = static_cast<int>(t.inputNodes.size());
  NodePoint p;
  if (n >= 2) {
    if (!Pick(x, y, p)) return;
    int k = 0;
    for (int i = 1; i < n; ++i)
      if (Dist2(t.inputNodes[i], p) < Dist2(t.inputNodes[k], p)) k = i;
    // Beyond an end means that this end is the nearest node and the click lies farther from the
    // end's neighbour than the end itself does. With nodes at x = 50 and 80 and a click at 20, 30
    // squared is less than 60 squared, so the node goes to the front.
    const bool beyondFirst = k == 0 && Dist2(t.inputNodes[1], t.inputNodes[0]) < Dist2(t.inputNodes[1], p);
    const bool beyondLast =
        k == n - 1 && Dist2(t.inputNodes[n - 2], t.inputNodes[n - 1]) < Dist2(t.inputNodes[n - 2], p);
    if (!altHeld && !beyondFirst && !beyondLast) {
      if (PickBrightest(x, y, p)) InsertInputNode(p);
      return;
    }
  }
  if (PickBrightest(x, y, p)) AddInputNode(p.x, p.y, p.z);
}

void Tracer::AddInputNode(int x, int y, int z) {
  TraceRecord* t = Current();
  if (!t) return;
  const NodePoint p{x, y, z, 0};
  auto& in = t->inputNodes;
  if (in.empty()) {
    in.push_back(p);
  } else if (Dist2(p, in.front()) < Dist2(p, in.back())) {
    in.insert(in.begin(), p);
    if (static_cast<int>(in.size()) > kMaxTraceInputs) in.pop_back();  // pushes the last out
  } else if (static_cast<int>(in.size()) < kMaxTraceInputs) {
    in.push_back(p);
  }
  // The result belongs to the old nodes, so it is dropped when they change.
  t->ResetResult();
  inputLamp = true;
  hideLamp = false;
  startLamp = in.size() >= 2;
  Changed();
}

void Tracer::InsertInputNode(const NodePoint& p) {
  TraceRecord* t = Current();
  if (!t || t->inputNodes.size() < 2) return;
  auto& in = t->inputNodes;
  // At the cap an insertion is refused: the last node is an end the user placed.
  if (static_cast<int>(in.size()) >= kMaxTraceInputs) return;
  // Stays 0 when no segment qualifies, which puts the node between the first two.
  int best = 0;
  double bestDistance = 1e10;
  for (size_t s = 0; s + 1 < in.size(); ++s) {
    const NodePoint& a = in[s];
    const NodePoint& b = in[s + 1];
    const int64_t ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const int64_t ap[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
    const int64_t bp[3] = {p.x - b.x, p.y - b.y, p.z - b.z};
    // The two dot products keep only segments where the perpendicular from p falls strictly
    // between the ends. A segment of zero length gives 0 and is skipped, so the division below
    // never meets a zero length.
    if (ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2] <= 0) continue;
    if (-(ab[0] * bp[0] + ab[1] * bp[1] + ab[2] * bp[2]) <= 0) continue;
    const double cx = double(ap[1] * ab[2] - ap[2] * ab[1]), cy = double(ap[2] * ab[0] - ap[0] * ab[2]),
                 cz = double(ap[0] * ab[1] - ap[1] * ab[0]);
    // The length of ap x ab over the length of ab. With a (50, 33), b (80, 32) and p (65, 32) in
    // one z plane this is 15 / 30.02, about 0.5.
    const double distance = std::sqrt(cx * cx + cy * cy + cz * cz) /
                            std::sqrt(double(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]));
    if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(s);
  }
  in.insert(in.begin() + best + 1, {p.x, p.y, p.z, best + 1});
  t->ResetResult();
  inputLamp = true;
  hideLamp = false;
  startLamp = true;
  Changed();
}

void Tracer::DeleteNearestInputNode(int x, int y) {
  TraceRecord* t = Current();
  uint16_t u = 0, v = 0;
  if (!t || t->inputNodes.empty() || !host_.ScreenToMipPixel(x, y, &u, &v)) return;
  // Nodes whose projection falls outside the view are skipped, so a click cannot delete them; best
  // stays -1 when that holds for every node.
  int best = -1;
  int64_t bestDistance = 0;
  for (size_t i = 0; i < t->inputNodes.size(); ++i) {
    const NodePoint& p = t->inputNodes[i];
    int sx = 0, sy = 0;
    if (!host_.VoxelToScreen(p.x, p.y, p.z, &sx, &sy)) continue;
    const int64_t dx = sx - x, dy = sy - y, d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  if (best < 0) return;
  t->inputNodes.erase(t->inputNodes.begin() + best);
  t->ResetResult();
  startLamp = t->inputNodes.size() >= 2;
  saveLamp = true;
  Changed();
}

void Tracer::StartTracing() {
  TraceRecord* t = Current();
  if (!t || t->inputNodes.size() < 2) return;
  engine_.Start(*t);
  inputLamp = false;
  Changed();
}

bool Tracer::StartAll() {
  if (traces.empty()) return false;
  engine_.Stop();
  hideLamp = false;
  current = -1;
  // -1 marks a fresh run: the old results stay until the first AdvanceBatch resets them.
  batchRow_ = -1;
  batchState = 2;
  Changed();
  return true;
}

void Tracer::StopTracing() {
  engine_.Stop();
  batchState = 0;
  TraceRecord* t = Current();
  startLamp = t && t->inputNodes.size() >= 2;
  inputLamp = true;
}

// One row of the batch a tick: rows with fewer than two input nodes are passed over.
void Tracer::AdvanceBatch() {
  batchState = 1;
  if (batchRow_ < 0) {
    for (TraceRecord& t : traces) t.ResetResult();
    batchRow_ = 0;
  }
  if (batchRow_ >= list.rowCount) {
    batchState = 0;
    current = -1;
    startLamp = false;
    Changed();
    return;
  }
  // The list maps the row to a slot, so the run follows the rows as shown, not the order of the
  // records.
  current = list.SlotOfRow(batchRow_);
  TraceRecord* t = Current();
  if (!t || t->inputNodes.size() < 2) {
    ++batchRow_;
    batchState = 2;
    return;
  }
  engine_.Start(*t);
  inputLamp = false;
  Changed();
}

void Tracer::TraceDone() {
  saveLamp = true;
  startLamp = false;
  if (batchState == 0) {
    SaveTraces(true);  // the backup after each single trace
  } else if (++batchRow_ >= list.rowCount) {
    batchState = 0;
    current = -1;
  } else {
    batchState = 2;
  }
  Changed();
  host_.FinishSeqCommand();
}

bool Tracer::StepTracing() {
  if (host_.Opening()) return false;
  // After a row ends batchState is 2, and the next row starts here and takes its first step in the
  // same tick.
  if (batchState == 2 && engine_.state() == TraceEngine::kIdle) AdvanceBatch();
  TraceRecord* t = Current();
  if (!t || engine_.state() == TraceEngine::kIdle) return false;
  if (!engine_.Step(*t, View(), params, directions)) return false;
  TraceDone();
  return true;
}

void Tracer::SaveTraces(bool backup) {
  const VolumeDataSet& v = host_.Volume();
  if (v.dataPath.empty()) return;
  const std::string path = TraceFilePath(v.dataPath, backup);
  // Without traces the file goes; nothing is put on the clipboard, which carries commands.
  if (!backup && traces.empty()) {
    side_files::RemoveSideFile(path);
  } else {
    WriteTraceFile(path, traces, v);
  }
  // A backup leaves the lamp lit, because the main trace file still lacks the changes.
  if (!backup) saveLamp = unsavedColours = false;
}

void Tracer::LoadTraces(bool backup) {
  ClearTraceList();
  const VolumeDataSet& v = host_.Volume();
  if (v.dataPath.empty()) return;
  TraceFileContents c = ReadTraceFile(TraceFilePath(v.dataPath, backup), v.width, v.height, v.depth);
  traces = std::move(c.traces);
  current = -1;
  inputLamp = false;
  saveLamp = unsavedColours = false;
  if (!c.problems.empty()) {
    std::string japanese = "トレースファイルが破損しています。読める部分のトレースを読み込みました。";
    std::string english = "The trace file is damaged; its sound traces were loaded.";
    for (const TraceFileProblem& p : c.problems) japanese += "\n" + p.japanese, english += "\n" + p.english;
    host_.ShowMessage(japanese, english);
  }
  Changed();
}

void Tracer::ConfirmSaveTraces(const std::string& action) {
  if (host_.SeqCommandRunning()) return;
  if (saveLamp) {
    const std::string what = action.empty() ? "続行" : action;
    const std::string question =
        LanguageJa ? "トレース結果が保存されていません。\n保存してから" + what + "しますか？" +
                         "\n\n【いいえ】 を押すと保存せずに" + what + "します。"
                   : std::string("Tracing results have not been saved yet.\nDo you wanto to save and then continue?");
    if (host_.AskYesNo(question)) SaveTraces(false);
    // Either answer ends the matter: declined changes are not asked about again. After a yes with
    // a data set open, SaveTraces has cleared unsavedColours too, so the colour update below is
    // passed over.
    saveLamp = false;
  }
  // Colours chosen since the file was written are kept in it, whatever the answer.
  if (unsavedColours) {
    unsavedColours = false;
    const std::string& dataPath = host_.Volume().dataPath;
    if (!dataPath.empty()) UpdateTraceFileColours(TraceFilePath(dataPath, false), traces);
  }
}

bool Tracer::ConvertTracesToTrim(int slot) {
  VolumeDataSet& v = host_.Volume();
  trim.level9999 = v.valueLevels[2];
  if (!volmira::ConvertTracesToTrim(traces, slot, trim, v, host_.Trim())) return false;
  hideLamp = true;
  host_.ClearOverlays();
  host_.TrimChanged();
  return true;
}

bool Tracer::SaveTraceValues() {
  const bool written = volmira::SaveTraceValues(host_.Volume().dataPath, traces, View());
  ShowCheckLamp();
  return written;
}

}  // namespace volmira
