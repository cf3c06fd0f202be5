/*
 * Traces a bright path between consecutive input nodes with two fronts, one from each end of a
 * segment, that take turns moving towards each other. Start arms a state machine and Step advances
 * it by one stage: set-up picks a segment, TraceStep spreads candidate voxels around the moving
 * front, and AutoTrace picks one, swaps the fronts and decides whether the segment is over. Found
 * points gather in points_, tagged with segment and side, until AssembleTraceResult orders them
 * into the trace. Step returns true only when that result has been written.
 */
#include "viewer/tracing/trace_engine.h"

#include <algorithm>
#include <cmath>

namespace volmira {

namespace {

int Dist2(const NodePoint& a, const NodePoint& b) {
  const int dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The sign is handled apart because pow of a negative base with a fractional exponent is NaN. The
// exponent below 1 moves grid values outwards, 0.5 to about 0.59.
double SignedPow(double v) { return (v < 0 ? -1.0 : 1.0) * std::pow(std::fabs(v), 0.75); }

// Needs a nonzero vector; a zero one would divide by zero and yield NaN components.
Direction Normalised(double x, double y, double z) {
  const double n = std::sqrt(x * x + y * y + z * z);
  return {x / n, y / n, z / n};
}

// Mean brightness of the 3x3x3 box around a voxel, clipped at the faces, against the level.
double BoxMean(const TraceVolume& v, int x, int y, int z) {
  const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, static_cast<int>(v.width) - 1);
  const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, static_cast<int>(v.height) - 1);
  const int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, static_cast<int>(v.depth) - 1);
  double sum = 0;
  int count = 0;
  for (int k = z0; k <= z1; ++k)
    for (int j = y0; j <= y1; ++j) {
      // The cast comes first so that the row offset is computed in 64 bits, which large volumes
      // need.
      const uint16_t* row = v.voxels + (static_cast<uint64_t>(k) * v.height + j) * v.width;
      for (int i = x0; i <= x1; ++i) sum += row[i];
      count += x1 - x0 + 1;
    }
  // Dividing by the voxels actually summed keeps the mean comparable at the faces, where the
  // clipped box holds fewer than 27.
  return count > 0 ? sum / v.level / count : 0.0;
}

}  // namespace

// Builds unit vectors over a warped (x, y) grid, with z solved from the sphere. In TraceStep z is
// the component along the aim, so lowest limits the turn: 0.5 keeps directions within 60 degrees
// of straight ahead, and a negative value also admits some that point backwards.
std::vector<Direction> BuildSearchDirections(int n, double lowest) {
  std::vector<Direction> out;
  if (n < 1) return out;
  // Room for both signs of z at each of at most (2n + 1) squared grid points, plus the four extra
  // directions.
  out.reserve(static_cast<size_t>(4 * n + 2) * (2 * n + 1) + 4);
  const double d = 1.0 / n;
  // Accumulated, not multiplied: the last value is the last sum that does not pass 1.0.
  for (double c = -1.0; c <= 1.0; c += d)
    for (double g = -1.0; g <= 1.0; g += d) {
      const double y = SignedPow(c), x = SignedPow(g);
      const double z = std::sqrt(1 - x * x - y * y);  // NaN off the sphere fails both tests
      if (z >= lowest) out.push_back({x, y, z});
      if (-z >= lowest) out.push_back({x, y, -z});
    }
  if (lowest <= 0) {
    // l completes k to a unit vector. It is real only while k does not exceed 1, which holds up to
    // n = 10, where k = 0.995.
    const double k = n * 0.009 + 0.905, l = std::sqrt(1 - k * k);
    out.push_back({-k, 0, l});
    out.push_back({k, 0, l});
    out.push_back({0, k, l});
    out.push_back({0, -k, l});
  }
  return out;
}

// Steps one voxel at a time along the longest axis and interpolates the other two with truncating
// division. Both ends are included; identical ends give an empty line, which callers must handle.
// From (0,0,0) to (4,2,0) the y values are 0, 0, 1, 1, 2.
std::vector<NodePoint> NodeLineBetween(const NodePoint& from, const NodePoint& to) {
  std::vector<NodePoint> out;
  const int d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const int a[3] = {std::abs(d[0]), std::abs(d[1]), std::abs(d[2])};
  if (a[0] + a[1] + a[2] == 0) return out;
  const int m = (a[0] > a[1] && a[0] > a[2]) ? 0 : (a[1] > a[2] ? 1 : 2);
  const int f[3] = {from.x, from.y, from.z};
  const int step = d[m] > 0 ? 1 : -1;
  out.reserve(a[m] + 1);
  // i takes the sign of d[m], so the loop tests for inequality and not for less-than. At i = d[m]
  // the division is exact, and the last point is the end node itself.
  for (int i = 0; i != d[m] + step; i += step) {
    int p[3];
    for (int c = 0; c < 3; ++c) p[c] = c == m ? f[c] + i : f[c] + d[c] * i / d[m];
    out.push_back({p[0], p[1], p[2], 0});
  }
  return out;
}

// Both outputs are zeroed before the bounds test, so a false return still leaves them defined. The
// mean leaves out the centre voxel and neighbours beyond the faces, and truncates to an integer.
bool GetVoxelWithNeighborMean(const TraceVolume& v, int x, int y, int z, int& value, int& mean) {
  value = mean = 0;
  if (!v.Inside(x, y, z)) return false;
  value = v.At(x, y, z);
  int64_t sum = 0;
  int count = 0;
  for (int k = z - 1; k <= z + 1; ++k)
    for (int j = y - 1; j <= y + 1; ++j)
      for (int i = x - 1; i <= x + 1; ++i)
        if ((i != x || j != y || k != z) && v.Inside(i, j, k)) {
          sum += v.At(i, j, k);
          ++count;
        }
  mean = count > 0 ? static_cast<int>(sum / count) : 0;
  return true;
}

// Only arms the machine; the input nodes are first read by the next Step.
void TraceEngine::Start(TraceRecord& trace) {
  points_.clear();
  trace.ResetResult();
  running_ = true;
  state_ = kSetUp;
}

void TraceEngine::Stop() {
  state_ = kIdle;
  running_ = false;
  points_.clear();
}

bool TraceEngine::BeginSegment(TraceRecord& trace, int k) {
  segment_ = k;
  frontA_ = trace.inputNodes[k];
  frontB_ = trace.inputNodes[k + 1];
  // The front at node k moves first. Neither front has a previous position yet, so each one's
  // first aim comes from the line to the other.
  side_ = 0;
  hasPrevious_[0] = hasPrevious_[1] = false;
  minDistance2_ = Dist2(frontA_, frontB_);
  segmentSteps_ = 0;
  // Two input nodes on one voxel have no direction to trace: the segment is just its ends.
  return minDistance2_ > 0;
}

// Moves to the next segment that can be traced; false when none is left.
bool TraceEngine::NextSegment(TraceRecord& trace) {
  const int inputs = static_cast<int>(trace.inputNodes.size());
  for (int k = segment_ + 1; k + 1 < inputs; ++k)
    if (BeginSegment(trace, k)) return true;
  return false;
}

bool TraceEngine::Step(TraceRecord& trace, const TraceVolume& volume, const TracerParams& params,
                       const std::vector<Direction>& directions) {
  switch (state_) {
    case kSetUp:
      // Marked busy before the work, so a nested Step call falls into the default case and does
      // nothing. The stage itself then sets the following state.
      state_ = kBusy;
      // NextSegment searches from segment_ + 1, so -1 makes it begin at segment 0.
      segment_ = -1;
      if (trace.inputNodes.size() < 2) return Stop(), false;
      // Each segment has coinciding ends: the result is simply the input nodes, and the run is
      // complete at once.
      if (!NextSegment(trace)) {
        AssembleTraceResult(trace);
        running_ = false;
        state_ = kIdle;
        return true;
      }
      state_ = kCandidates;
      return false;
    case kCandidates:
      state_ = kBusy;
      TraceStep(volume, params, directions);
      return false;
    case kMove:
      state_ = kBusy;
      return AutoTrace(trace, volume, params);
    default:
      return false;
  }
}

// Two exits are needed: Step returning true for a finished trace, and the idle state for a trace
// with fewer than two input nodes, where Step returns false.
void TraceEngine::RunToEnd(TraceRecord& trace, const TraceVolume& volume,
                           const TracerParams& params, const std::vector<Direction>& directions) {
  while (state_ != kIdle)
    if (Step(trace, volume, params, directions)) break;
}

void TraceEngine::TraceStep(const TraceVolume& volume, const TracerParams& params,
                            const std::vector<Direction>& directions) {
  candidates_.clear();
  line_ = NodeLineBetween(frontA_, frontB_);
  aimLine_[0] = line_.empty() ? frontA_ : line_.front();
  aimLine_[1] = line_.empty() ? frontB_ : line_.back();
  const int move2 = params.moveDistance * params.moveDistance;
  NodePoint aim = frontB_;
  if (hasPrevious_[side_]) {
    const NodePoint& p = previous_[side_];
    // Carries on in the direction of the last move by mirroring the previous position: a front
    // that went from x = 6 to x = 10 aims at 14.
    aim = {2 * frontA_.x - p.x, 2 * frontA_.y - p.y, 2 * frontA_.z - p.z, 0};
  } else {
    // On a front's first move the aim is the first line point farther away than moveDistance, or
    // the other front if none is that far.
    for (size_t i = 1; i < line_.size(); ++i)
      if (Dist2(line_[i], frontA_) > move2) {
        aim = line_[i];
        break;
      }
  }
  // Set before the early return below, so that a front without an aim still reaches AutoTrace,
  // which finds no candidates and ends the segment.
  state_ = running_ ? kMove : kIdle;
  const double ax = aim.x - frontA_.x, ay = aim.y - frontA_.y, az = aim.z - frontA_.z;
  if (ax == 0 && ay == 0 && az == 0) return;  // no aim: no candidates, the segment ends
  const Direction d = Normalised(ax, ay, az);
  // p is made perpendicular to d by fixing two components at 1 and solving for the third. Dividing
  // by d's largest component avoids a zero or tiny divisor: d = (1, 0, 0) gives p along (0, 1, 1).
  Direction p;
  if (std::fabs(d.x) > std::fabs(d.y) && std::fabs(d.x) > std::fabs(d.z))
    p = Normalised(-(d.y + d.z) / d.x, 1, 1);
  else if (std::fabs(d.y) > std::fabs(d.z))
    p = Normalised(1, -(d.x + d.z) / d.y, 1);
  else
    p = Normalised(1, 1, -(d.x + d.y) / d.z);
  // The cross product of two perpendicular unit vectors completes the frame p, q, d.
  const Direction q = Normalised(p.y * d.z - p.z * d.y, p.z * d.x - p.x * d.z, p.x * d.y - p.y * d.x);
  const double s = params.moveDistance;
  // Rotates each prepared direction into that frame, its z along the aim, and scales it to
  // moveDistance. Truncation may put several directions on one voxel; such duplicates do no harm,
  // since the first of equal weights wins.
  for (const Direction& e : directions) {
    const NodePoint c{frontA_.x + static_cast<int>(s * (e.x * p.x + e.y * q.x + e.z * d.x)),
                      frontA_.y + static_cast<int>(s * (e.x * p.y + e.y * q.y + e.z * d.y)),
                      frontA_.z + static_cast<int>(s * (e.x * p.z + e.y * q.z + e.z * d.z)), 0};
    if (volume.Inside(c.x, c.y, c.z)) candidates_.push_back(c);
  }
}

// Scores each candidate by the brightness along the line to it plus a pull towards the other
// front, then moves the front and hands the turn over. Returns true when the last segment has
// ended and the result is assembled.
bool TraceEngine::AutoTrace(TraceRecord& trace, const TraceVolume& volume,
                            const TracerParams& params) {
  const double toB[3] = {double(frontB_.x - frontA_.x), double(frontB_.y - frontA_.y),
                         double(frontB_.z - frontA_.z)};
  const double lengthB = std::sqrt(toB[0] * toB[0] + toB[1] * toB[1] + toB[2] * toB[2]);
  double bestWeight = 0;
  int chosen = -1;
  NodePoint chosenPoint;
  for (size_t j = 0; j < candidates_.size(); ++j) {
    const NodePoint& c = candidates_[j];
    line_ = NodeLineBetween(frontA_, c);
    if (line_.empty()) continue;
    const size_t n = line_.size();
    double sum = 0, best = 0.0;
    // The front moves to the brightest point in the far half of the line, not to the candidate
    // itself. The midpoint stands in when that half is entirely dark.
    NodePoint bestPoint = line_[n / 2];
    for (size_t i = 0; i < n; ++i) {
      const double m = BoxMean(volume, line_[i].x, line_[i].y, line_[i].z);
      sum += m;
      if (i >= n / 2 && m > best) best = m, bestPoint = line_[i];
    }
    const double toC[3] = {double(c.x - frontA_.x), double(c.y - frontA_.y),
                           double(c.z - frontA_.z)};
    const double lengthC = std::sqrt(toC[0] * toC[0] + toC[1] * toC[1] + toC[2] * toC[2]);
    // The small additions keep the divisor above zero.
    const double cosine = (toC[0] * toB[0] + toC[1] * toB[1] + toC[2] * toB[2]) /
                          ((lengthC + 0.001) * (lengthB + 0.001));
    // A mean of 0.25 with intensePower 2 gives 0.5; a cosine of 0.6 with draggedForce 0.5 adds
    // 0.3, in total 0.8. Heading away from the other front earns no bonus but costs nothing.
    const double weight = std::pow(sum / n, 1.0 / params.intensePower) +
                          std::max(cosine * params.draggedForce, 0.0);
    if (chosen < 0 || weight > bestWeight) bestWeight = weight, chosen = static_cast<int>(j),
                                           chosenPoint = bestPoint;
  }
  // The step limit ends a segment whose fronts neither meet nor drift apart.
  bool segmentEnds = chosen < 0 || ++segmentSteps_ >= kMaxSegmentSteps;
  if (chosen >= 0) {
    // The tag encodes segment and side: segment 2 gives 7 for the front from its first node and 8
    // for the one from its second. AssembleTraceResult decodes the same formula, so change both
    // together.
    chosenPoint.attr = 3 * segment_ + (side_ == 0 ? 1 : 2);
    points_.push_back(chosenPoint);
    // The old position must be saved before frontA_ is overwritten. After the swap frontA_ is the
    // other front, which moves next, and frontB_ the one just moved.
    previous_[side_] = frontA_;
    hasPrevious_[side_] = true;
    side_ = 1 - side_;
    frontA_ = frontB_;
    frontB_ = chosenPoint;
    state_ = kCandidates;
    const int d2 = Dist2(frontA_, frontB_);
    // The values are squares, so the factor 2 below allows about 1.41 times the closest distance
    // so far: after coming within 10 voxels, the fronts may part to about 14.
    minDistance2_ = std::min(minDistance2_, d2);
    const int move2 = params.moveDistance * params.moveDistance;
    // Ends when the fronts have met or drift apart; both keep the points found.
    if (d2 < move2 || d2 > 2 * minDistance2_) segmentEnds = true;
  }
  if (!segmentEnds) return false;
  if (NextSegment(trace)) {
    running_ = true;
    state_ = kCandidates;
    return false;
  }
  running_ = false;
  AssembleTraceResult(trace);
  state_ = kIdle;
  return true;
}

void TraceEngine::AssembleTraceResult(TraceRecord& trace) {
  const int inputs = static_cast<int>(trace.inputNodes.size());
  std::vector<NodePoint> result;
  result.reserve(inputs + points_.size());
  // Per segment: its first input node, the forward front's points as found, the backward
  // front's in reverse (from the meeting point to the next node). Every input node is kept,
  // also that of a segment that found nothing, so the reader gets all inputs back.
  for (int k = 0; k < inputs; ++k) {
    NodePoint in = trace.inputNodes[k];
    // attr is rewritten here from the segment-and-side tag to the plain index k, shared by an
    // input node and the points that follow it.
    in.attr = k;
    result.push_back(in);
    if (k + 1 == inputs) break;
    for (const NodePoint& p : points_)
      if (p.attr == 3 * k + 1) result.push_back({p.x, p.y, p.z, k});
    for (auto it = points_.rbegin(); it != points_.rend(); ++it)
      if (it->attr == 3 * k + 2) result.push_back({it->x, it->y, it->z, k});
  }
  trace.resultNodes = std::move(result);
  points_.clear();
}

}  // namespace volmira
