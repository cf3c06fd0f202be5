/*
 * Grows connected regions from root voxels through a thresholded volume and reduces them to a list
 * of nodes, one per front centroid. RunTracking takes the roots in turn and pops pending edges;
 * GrowRegion advances an edge generation by generation through ExpandFront, GrowFront and, when
 * the front runs dry, SearchOverGap. A fork pushes one record on edgeStack_ and its voxels on
 * pointStack_, so the two stacks must stay in step. The label volume carries generation and flags
 * between steps, edges and roots, and ResetCounters leaves it alone. The host is called throughout
 * to draw, pause and report.
 */
#include "viewer/tracing/region_growth.h"

#include <algorithm>

#include "viewer/data/neighbour_offsets.h"

namespace volmira {

namespace {

int64_t SquaredDistance(const PointRecord& a, int x, int y, int z) {
  const int64_t dx = int64_t(a.x) - x, dy = int64_t(a.y) - y, dz = int64_t(a.z) - z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Roots form a chain that grows at whichever end is nearer the new point; a tie, as with a single
// root, appends. When the chain is full, an insertion at the front drops the last root, while a
// point for the back is ignored.
void RegionGrower::AddInputNode(uint16_t x, uint16_t y, uint16_t z) {
  const PointRecord p{x, y, z, 0};
  if (roots.empty()) {
    roots.push_back(p);
    return;
  }
  if (SquaredDistance(roots.front(), x, y, z) < SquaredDistance(roots.back(), x, y, z)) {
    roots.insert(roots.begin(), p);
    if (int(roots.size()) > kMaxRoots) roots.pop_back();
  } else if (int(roots.size()) < kMaxRoots) {
    roots.push_back(p);
  }
}

void RegionGrower::RemoveInputNode(const PointRecord& root) {
  std::erase_if(roots, [&](const PointRecord& r) { return r.x == root.x && r.y == root.y && r.z == root.z; });
}

void RegionGrower::ResetCounters() {
  counters = TrackCounters{};
  nodes.clear();
  edgeFirstNode = 0;
  edgeStack_.clear();
  pointStack_.clear();
}

// Spreads the roots over the colours by integer division, then jumps over 23 to 28: with 5 roots
// the step is 6, so root 3 gets 18 and root 4 gets 24 + 6 = 30. With more than 30 roots the step
// is 0 and they share colour 0.
int RootColorIndex(int root, int count) {
  if (count <= 0) return 0;
  const int f = 30 / count * root;
  return f > 22 ? f + 6 : f;
}

int RegionGrower::NodeColor() const {
  // Colours by edge run from 29 to 35 and on from 0 to 7: 0 finished edges give 29, 4 give (8 +
  // 29) % 36 = 1.
  if (set_.colorByEdge) return gapMark_ ? 14 : ((2 * counters.finished) % 15 + 29) % 36;
  return RootColorIndex(rootIndex_, int(roots.size()));
}

// The centroid of the points becomes a node; divided rather than multiplied by the inverse,
// so that a symmetric front's centre is not truncated one voxel short.
void RegionGrower::PlaceNode(const std::vector<TrackPoint>& points) {
  if (points.empty()) return;
  double sx = 0, sy = 0, sz = 0;
  for (const TrackPoint& p : points) sx += p.x, sy += p.y, sz += p.z;
  const double n = double(points.size());
  // The root index takes the low 10 bits and the colour the 6 above; colours stay below 36, so
  // they fit.
  const uint16_t attr = uint16_t((rootIndex_ & 0x3FF) | (NodeColor() << 10));
  nodes.push_back(PointRecord{uint16_t(sx / n), uint16_t(sy / n), uint16_t(sz / n), attr});
  host_.DrawNode(nodes.back());
}

void RegionGrower::RunTracking() {
  // Volumes that don't match the dimensions end the run before a label is touched; the 64-bit
  // product keeps large volumes from overflowing int.
  if (vol_.labels.size() != uint64_t(w_) * h_ * d_ || vol_.work.size() != vol_.labels.size()) return;
  for (rootIndex_ = 0; rootIndex_ < int(roots.size()); ++rootIndex_) {
    const bool last = rootIndex_ == int(roots.size()) - 1;
    host_.ShowRootProgress(rootIndex_ + 1, int(roots.size()));
    const PointRecord r = roots[rootIndex_];
    if (Inside(r.x, r.y, r.z)) {
      const TrackPoint root{r.x, r.y, r.z};
      uint16_t& label = vol_.labels[Index(root)];
      label = uint16_t((label & 0xE000) | kLabelCandidate);
      ++counters.labelled;
      counters.parentMean = 0;
      pointStack_.push_back(root);
      // The root is a pending edge of one point with parent -1, which GrowRegion reads as having
      // no parent.
      edgeStack_.push_back(TrackEdge{-1, 0, 0, 0, 0, 0, 1, 0});
      while (!edgeStack_.empty()) {
        host_.Pump();
        // A stop is honoured only here, between edges, so the edge being grown completes first.
        // The nodes found so far stay.
        if (host_.StopRequested()) {
          host_.ClearStop();
          edgeStack_.clear();
          pointStack_.clear();
          counters.edgeDepth = counters.pointCount = 0;
          return;
        }
        popped_ = edgeStack_.back();
        edgeStack_.pop_back();
        parentId_ = popped_.parent;
        edgeId_ = counters.finished;
        // The popped edge owns the topmost pushedPoints entries of pointStack_, because both
        // stacks are last in, first out.
        const size_t take = std::min<size_t>(size_t(popped_.pushedPoints), pointStack_.size());
        previous_.assign(pointStack_.end() - take, pointStack_.end());
        pointStack_.resize(pointStack_.size() - take);
        counters.edgeDepth = int(edgeStack_.size());
        counters.pointCount = int(pointStack_.size());
        const int kept = GrowRegion();
        counters.pointPeak = std::max(counters.pointPeak, int(pointStack_.size()));
        if (kept && (!edgeStack_.empty() || !last) && set_.stepMode) host_.WaitForStep();
      }
    }
    // The next root may take over voxels of earlier ones by distance.
    if (!last)
      for (uint16_t& l : vol_.labels) l &= uint16_t(~(kLabelVisited | kLabelCandidate));
    host_.ShowCounters(counters);
  }
}

// Grows one edge from previous_ until no front is left or the generation limit is reached. Returns
// 1 when the edge is kept and 0 when it was rejected; RunTracking pauses after a kept edge only.
int RegionGrower::GrowRegion() {
  edgeVoxels_ = 0;
  edgeGenerations_ = 0;
  edgeSum_ = 0;
  segment_.clear();
  edgeFirstNode = int(nodes.size());
  if (previous_.empty()) return 1;
  // Growth resumes at the generation stored in the labels, so a side branch continues the count
  // from its fork.
  int g = Generation(previous_.front());
  startGeneration_ = g;
  counters.parentMean = parentId_ >= 0 ? popped_.meanValue : 0;
  counters.childMean = 0;
  counters.hasParent = parentId_ >= 0;
  counters.parentEdge = popped_;
  counters.childEdge = TrackEdge{edgeId_, 0, 0, 0, 0, g, 0, 0};
  counters.childHasVoxels = false;
  while (g < int(std::min(set_.maxGeneration, double(kMaxGenerationLimit)))) {
    counters.generation = g;
    counters.highestGeneration = std::max(counters.highestGeneration, g);
    host_.Pump();
    // The last pass, which finds no front, counts too: an edge that grew two fronts and then ran
    // dry has 3 generations when compared with minLength.
    ++edgeGenerations_;
    ExpandFront(g);
    if (!front_.empty()) {
      if (!GrowFront(g)) return 0;
    } else {
      SearchOverGap(g);
      if (front_.empty()) break;
    }
    if (edgeVoxels_ > 0) {
      counters.childMean = int(edgeSum_ / edgeVoxels_);
      TrackEdge& c = counters.childEdge;
      c.meanValue = counters.childMean, c.voxels = edgeVoxels_, c.frontSize = int(front_.size());
      c.frontMean = front_.empty() ? 0 : int(frontSum_ / int64_t(front_.size()));
      c.generations = edgeGenerations_;
      counters.childHasVoxels = true;
      PlaceNode(front_);
    }
    counters.largestFront = std::max(counters.largestFront, int(front_.size()));
    std::swap(previous_, front_);
    ++g;
  }
  gapMark_ = false;
  if (set_.postSelector && edgeVoxels_ > 0) {
    const bool forced = forcedReject;
    forcedReject = false;
    const int p = counters.parentMean, c = counters.childMean;
    // With limits 0.75 and 1.25 a parent mean of 200 keeps child means from 150 to 250. An edge
    // straight from a root has parent mean 0 and skips this test.
    const bool ratioFails = p > 0 && c > 0 && (c < p * set_.ratioAveLow || c > p * set_.ratioAveHigh);
    if (forced || edgeGenerations_ < set_.minLength || ratioFails) return Reject();
  }
  ++counters.finished;
  return 1;
}

int RegionGrower::Reject() {
  if (set_.stepMode) host_.WaitForStep();
  // The whole label is overwritten, generation included. Clearing between roots leaves the
  // rejected flag, so later roots can't enter these voxels either.
  for (const TrackPoint& p : segment_) vol_.labels[Index(p)] = kLabelRejected;
  const int end = int(nodes.size());
  if (!set_.eraseRejectedEdge) {
    host_.RepaintNodes(edgeFirstNode, end, set_.showRejectedEdge ? 0xFF0000 : 0);
  } else if (end - edgeFirstNode < 6) {
    host_.RepaintNodes(edgeFirstNode, end, 0xFFA000);
  } else {
    host_.SleepMs(300);
    host_.RepaintNodes(edgeFirstNode, end, 0xFFA000);
    host_.SleepMs(500);
    host_.RepaintNodes(edgeFirstNode, end, 0);
  }
  // Nodes are dropped only after the repainting, which still needs their positions.
  nodes.resize(size_t(std::max(0, edgeFirstNode)));
  ++counters.rejected;
  return 0;
}

// Collects into front_ the face neighbours of previous_ that may join generation g + 1, and adds
// their values to the edge and front sums.
void RegionGrower::ExpandFront(int g) {
  front_.clear();
  frontSum_ = 0;
  const int threshold = Threshold();
  for (const TrackPoint& p : previous_)
    for (int k = kFirstFace; k <= kLastFace; ++k) {
      const NeighbourOffset& o = kNeighbourOffsets[k];
      const TrackPoint n{p.x + o.dx, p.y + o.dy, p.z + o.dz};
      if (!Inside(n.x, n.y, n.z)) continue;
      const uint64_t i = Index(n);
      const uint16_t label = vol_.labels[i];
      if (label & kLabelRejected) continue;
      if (!set_.ignoreDistance && (label & kLabelCandidate)) continue;
      if (vol_.work[i] < threshold) continue;
      const int gen = label & kLabelGeneration;
      // A voxel reached as early or earlier is left alone: at g = 10, generation 11 stays and 12
      // is taken over as 11. This also stops a voxel from entering the same front twice.
      if (gen != 0 && gen <= g + 1) continue;
      vol_.labels[i] = uint16_t((label & 0xE000) | (g + 1) | kLabelCandidate);
      edgeSum_ += vol_.work[i];
      frontSum_ += vol_.work[i];
      segment_.push_back(n);
      front_.push_back(n);
      ++edgeVoxels_;
      counters.largestEdge = std::max(counters.largestEdge, edgeVoxels_);
      if (!(label & kLabelCandidate)) ++counters.labelled;
    }
}

// Keeps the piece of the front connected to its first voxel and stacks the rest. Without a rest
// the edge simply goes on; otherwise it is closed and a child edge continues. Returns 0 only for a
// forced rejection.
int RegionGrower::GrowFront(int g) {
  // Breadth first over the 26 neighbours through this generation and the one before it, so
  // that pieces joined through the previous front count as one.
  component_.clear();
  vol_.labels[Index(front_.front())] |= kLabelVisited;
  component_.push_back(front_.front());
  for (size_t q = 0; q < component_.size(); ++q) {
    const TrackPoint p = component_[q];
    for (int k = 1; k <= kLastNeighbour; ++k) {
      const NeighbourOffset& o = kNeighbourOffsets[k];
      const TrackPoint n{p.x + o.dx, p.y + o.dy, p.z + o.dz};
      if (!Inside(n.x, n.y, n.z)) continue;
      uint16_t& label = vol_.labels[Index(n)];
      const int gen = label & kLabelGeneration;
      if ((label & kLabelCandidate) && !(label & kLabelVisited) && (gen == g || gen == g + 1)) {
        label |= kLabelVisited;
        component_.push_back(n);
      }
    }
  }
  counters.componentSize = int(component_.size());
  counters.largestComponent = std::max(counters.largestComponent, counters.componentSize);
  std::vector<TrackPoint> continuing;
  continuing.reserve(component_.size());
  for (const TrackPoint& p : component_)
    if (Generation(p) == g + 1) continuing.push_back(p);
  int pushed = 0;
  // Other pieces are stacked together under one record; if there are several, they are separated
  // when that record is popped and grown.
  for (const TrackPoint& p : front_)
    if (!(vol_.labels[Index(p)] & kLabelVisited)) {
      pointStack_.push_back(p);
      ++pushed;
    }
  auto clearVisited = [&] {
    for (const TrackPoint& p : component_) vol_.labels[Index(p)] &= uint16_t(~kLabelVisited);
  };
  if (pushed > 0) {
    const TrackEdge record{edgeId_,
                           edgeVoxels_ ? int(edgeSum_ / edgeVoxels_) : 0,
                           edgeVoxels_,
                           front_.empty() ? 0 : int(frontSum_ / int64_t(front_.size())),
                           int(front_.size()),
                           startGeneration_,
                           pushed,
                           edgeGenerations_};
    edgeStack_.push_back(record);
    counters.pointCount = int(pointStack_.size());
    counters.pointPeak = std::max(counters.pointPeak, counters.pointCount);
    // Ids follow the finished count: if edge 4 forks, it is closed as 4 and growth continues as
    // edge 5 with parent 4.
    ++counters.finished;
    // Taken before the fork node is placed, so that node belongs to the continuing edge and goes
    // if that edge is rejected.
    edgeFirstNode = int(nodes.size());
    if (edgeVoxels_ > 0) PlaceNode(front_);
    if (set_.stepMode) host_.WaitForStep();
    if (set_.postSelector && forcedReject) {
      forcedReject = false;
      // The visited marks must go before leaving, or a later search would pass over these voxels.
      clearVisited();
      return Reject();
    }
    parentId_ = edgeId_;
    edgeId_ = counters.finished;
    startGeneration_ = g;
    edgeVoxels_ = edgeGenerations_ = 0;
    edgeSum_ = 0;
    // From here a rejection marks only voxels gained after the fork.
    segment_.clear();
    popped_ = record;
    counters.parentMean = record.meanValue;
    counters.parentEdge = record;
    counters.hasParent = true;
    counters.childEdge = TrackEdge{edgeId_, 0, 0, 0, 0, g, 0, 0};
    counters.childHasVoxels = false;
  }
  counters.edgeDepth = int(edgeStack_.size());
  counters.edgePeak = std::max(counters.edgePeak, counters.edgeDepth);
  clearVisited();
  front_ = std::move(continuing);
  return 1;
}

// Looks for one voxel to restart from in a cube around the first voxel of the last front. It takes
// the first match in z, y, x order, not the nearest, and leaves front_ empty if there is none,
// which ends the edge.
void RegionGrower::SearchOverGap(int g) {
  if (!set_.mergeOverGap || set_.searchOverGap == 0 || previous_.empty()) return;
  const TrackPoint p = previous_.front();
  const int s = set_.searchOverGap, threshold = Threshold();
  // The cube is cut to stay 3 voxels inside the volume: with s = 2 and p.z = 4, z runs from 3 to
  // 6.
  for (int z = std::max(p.z - s, 3); z <= std::min(p.z + s, d_ - 4); ++z)
    for (int y = std::max(p.y - s, 3); y <= std::min(p.y + s, h_ - 4); ++y)
      for (int x = std::max(p.x - s, 3); x <= std::min(p.x + s, w_ - 4); ++x) {
        const TrackPoint n{x, y, z};
        const uint64_t i = Index(n);
        const uint16_t label = vol_.labels[i];
        const int gen = label & kLabelGeneration;
        if (label & (kLabelCandidate | kLabelRejected)) continue;
        if (vol_.work[i] < threshold || !(gen == 0 || gen >= g - 1)) continue;
        vol_.labels[i] |= kLabelCandidate;
        front_.assign(1, n);
        ++counters.gapJumps;
        gapMark_ = true;
        return;
      }
  gapMark_ = false;
}

}  // namespace volmira
