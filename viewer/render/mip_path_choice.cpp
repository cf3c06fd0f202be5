#include "viewer/render/mip_path_choice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

#include "viewer/data/vector_level.h"

namespace volmira {

namespace {

// Renders of one kind timed per path before the choice is kept: at least kMinRounds each, and
// more, up to kMaxRounds, until every path still timed has had kTimedMs of renders, so that a
// quick render (a small volume, the stride, many workers), whose times wander most with the
// wake-up of the workers, is judged on enough of them. The first render of a kind is not
// counted (it makes the band images' pages and fills the caches). After two rounds a path
// whose better render of the two is slower than the fastest such by more than kHopeless takes
// no further renders, so that a drag spends few frames on paths that lose; the default path is
// always timed to the end. The better of two renders wanders less than one render did, so the
// margin is 15 %: with a quarter, a quick render kept five paths or more in the running,
// and ten rounds of them (its 40 ms) were renders on the slower ones.
constexpr int kMinRounds = 3;
constexpr int kMaxRounds = 12;
constexpr double kTimedMs = 40;
constexpr double kHopeless = 1.15;
// Another path replaces the default only when its median is lower by more than this: timings
// on a busy machine wander by a few per cent, and a path kept on such a draw would be kept for
// the run.
constexpr double kClearlyFaster = 0.95;

std::atomic<int> forced{static_cast<int>(MipPath::kAuto)};

// The paths a render of a turned view chooses among: those the processor runs, but for the
// SSE2 baseline where AVX2 runs (the same way in narrower steps, kept for the processors
// without it).
std::vector<MipPath> Candidates() {
  std::vector<MipPath> paths = AvailableMipPaths();
  if (paths.size() > 1 && paths.front() == MipPath::kBaseline) paths.erase(paths.begin());
  return paths;
}

struct Measured {
  MipPathKey key;
  int renders = 0;  // renders handed out, the uncounted first one included
  size_t turn = 0;  // the candidate the next render takes
  std::vector<std::vector<double>> times;  // per candidate
  std::vector<bool> active;                // still timed
  MipPath chosen = MipPath::kAuto;
};

double MedianOf(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  const size_t h = t.size() / 2;
  return t.size() % 2 ? t[h] : (t[h - 1] + t[h]) / 2;
}

}  // namespace

const char* MipPathName(MipPath path) {
  switch (path) {
    case MipPath::kAuto: return "auto";
    case MipPath::kBaseline: return "sse2";
    case MipPath::kAvx2: return "avx2";
    case MipPath::kAvx512: return "avx512";
    case MipPath::kAvx512Gather: return "avx512-gather";
    case MipPath::kAvx512Carry: return "avx512-carry";
    case MipPath::kAvx512ReadBack: return "avx512-readback";
    case MipPath::kAvx2Floor: return "avx2-floor";
    case MipPath::kAvx2FloorExact: return "avx2-floor-exact";
  }
  return "?";
}

int MipPathVectorLevel(MipPath path) {
  switch (path) {
    case MipPath::kBaseline: return 0;
    case MipPath::kAvx2:
    case MipPath::kAvx2Floor:
    case MipPath::kAvx2FloorExact: return 1;
    case MipPath::kAvx512:
    case MipPath::kAvx512Gather:
    case MipPath::kAvx512Carry:
    case MipPath::kAvx512ReadBack: return 2;
    case MipPath::kAuto: break;
  }
  return BestVectorLevel();
}

bool MipPathAvailable(MipPath path) {
  return path != MipPath::kAuto && MipPathVectorLevel(path) <= BestVectorLevel();
}

std::vector<MipPath> AvailableMipPaths() {
  std::vector<MipPath> paths;
  for (int p = 0; p < kMipPathCount; ++p)
    if (MipPathAvailable(static_cast<MipPath>(p))) paths.push_back(static_cast<MipPath>(p));
  return paths;
}

MipPath DefaultMipPath() {
  const int level = BestVectorLevel();
  return level >= 2 ? MipPath::kAvx512 : level == 1 ? MipPath::kAvx2 : MipPath::kBaseline;
}

void SetMipPath(MipPath path) { forced.store(static_cast<int>(path)); }

MipPath ForcedMipPath() { return static_cast<MipPath>(forced.load()); }

struct MipPathChooser::Kinds {
  std::mutex lock;
  std::vector<Measured> kinds;
  Measured& Of(const MipPathKey& key, size_t count) {
    for (Measured& m : kinds)
      if (m.key == key) return m;
    kinds.push_back(Measured{key, 0, 0, std::vector<std::vector<double>>(count), std::vector<bool>(count, true),
                             MipPath::kAuto});
    return kinds.back();
  }
};

MipPathChooser::MipPathChooser(std::vector<MipPath> candidates, MipPath standard)
    : candidates_(std::move(candidates)), standard_(standard), kinds_(std::make_unique<Kinds>()) {}

MipPathChooser::~MipPathChooser() = default;

MipPath MipPathChooser::Next(const MipPathKey& key) {
  std::lock_guard<std::mutex> hold(kinds_->lock);
  Measured& m = kinds_->Of(key, candidates_.size());
  if (m.chosen != MipPath::kAuto) return m.chosen;
  // The uncounted first render on the default; then the candidates in turn, so that a view
  // that changes while they are timed (a drag) changes all of them alike.
  if (m.renders++ == 0) return standard_;
  const std::vector<MipPath>& paths = candidates_;
  while (!m.active[m.turn % paths.size()]) ++m.turn;
  return paths[m.turn++ % paths.size()];
}

void MipPathChooser::Record(const MipPathKey& key, MipPath path, double ms) {
  std::lock_guard<std::mutex> hold(kinds_->lock);
  Measured& m = kinds_->Of(key, candidates_.size());
  if (m.chosen != MipPath::kAuto || m.renders <= 1) return;  // kept, or the uncounted first
  const std::vector<MipPath>& paths = candidates_;
  const auto at = std::find(paths.begin(), paths.end(), path);
  if (at == paths.end() || !m.active[at - paths.begin()]) return;
  m.times[at - paths.begin()].push_back(ms);
  const size_t standard = std::find(paths.begin(), paths.end(), standard_) - paths.begin();
  size_t fewest = SIZE_MAX;
  double leastTimed = HUGE_VAL;
  for (size_t i = 0; i < paths.size(); ++i)
    if (m.active[i]) {
      fewest = std::min(fewest, m.times[i].size());
      double sum = 0;
      for (double t : m.times[i]) sum += t;
      leastTimed = std::min(leastTimed, sum);
    }
  if (fewest == 2) {
    // Two rounds done: the hopeless ones leave, judged on those rounds alone, each path on the
    // better of its two. The first renders meet the wake-up of the workers and the first pages,
    // which may end within a round; a later render is quicker on every path alike, so against
    // it the paths timed before would look hopeless.
    auto early = [&](size_t i) { return std::min(m.times[i][0], m.times[i][1]); };
    double fastest = HUGE_VAL;
    for (size_t i = 0; i < paths.size(); ++i)
      if (m.active[i]) fastest = std::min(fastest, early(i));
    for (size_t i = 0; i < paths.size(); ++i)
      if (m.active[i] && i != standard && early(i) > kHopeless * fastest) m.active[i] = false;
  }
  if (fewest < static_cast<size_t>(kMinRounds)) return;
  if (fewest < static_cast<size_t>(kMaxRounds) && leastTimed < kTimedMs) return;
  size_t best = paths.size();
  std::vector<double> median(paths.size(), HUGE_VAL);
  for (size_t i = 0; i < paths.size(); ++i)
    if (m.active[i]) {
      median[i] = MedianOf(m.times[i]);
      if (best == paths.size() || median[i] < median[best]) best = i;
    }
  if (standard < paths.size() && m.active[standard] && !(median[best] < kClearlyFaster * median[standard]))
    best = standard;
  m.chosen = paths[best];
}

MipPath MipPathChooser::Chosen(const MipPathKey& key) {
  std::lock_guard<std::mutex> hold(kinds_->lock);
  for (const Measured& m : kinds_->kinds)
    if (m.key == key) return m.chosen;
  return MipPath::kAuto;
}

void MipPathChooser::Forget() {
  std::lock_guard<std::mutex> hold(kinds_->lock);
  kinds_->kinds.clear();
}

namespace {

// The renderer's chooser, among the paths this processor runs.
MipPathChooser& TheChooser() {
  static MipPathChooser chooser(Candidates(), DefaultMipPath());
  return chooser;
}

}  // namespace

MipPath NextMipPath(const MipPathKey& key) {
  const MipPath force = ForcedMipPath();
  if (force != MipPath::kAuto) return MipPathAvailable(force) ? force : DefaultMipPath();
  return TheChooser().Next(key);
}

void RecordMipPathTime(const MipPathKey& key, MipPath path, double ms) {
  if (ForcedMipPath() != MipPath::kAuto) return;
  TheChooser().Record(key, path, ms);
}

MipPath ChosenMipPath(const MipPathKey& key) { return TheChooser().Chosen(key); }

void ForgetMipPathChoices() { TheChooser().Forget(); }

}  // namespace volmira
