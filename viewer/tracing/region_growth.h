// The region tracker's growth: from each root, generation by generation through the work
// volume (generation g+1 = the acceptable voxels touching generation g across a face), the
// front split into 26-connected pieces after every generation, one piece going on and the
// rest set aside as pending branches, so that the region is explored depth first as a tree
// of edges. Each generation leaves a centreline node at the front's centroid; an edge that
// dies may jump a small gap; a finished edge may be thrown away by the post selection.
//
// Everything runs on the caller's thread; `GrowthHost` pumps, pauses (step mode), stops and
// draws. Nodes are recorded from the region alone, whatever the view shows, so the .track
// file and the trimming do not depend on pan or zoom; the host draws those it can.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/point_files.h"
#include "viewer/tracing/track_work_volume.h"

namespace volmira {

// The panel's growth parameters, read afresh at every step.
struct TrackSettings {
  int globalMin = 30;  // percent of the work volume's full scale
  double maxGeneration = 1000;
  bool mergeOverGap = true;
  int searchOverGap = 3;
  bool postSelector = true;
  int minLength = 3;
  double ratioAveLow = 0.8, ratioAveHigh = 1.25;
  bool ignoreDistance = true;
  bool colorByEdge = false;
  bool showRejectedEdge = true;
  bool eraseRejectedEdge = false;
  bool stepMode = false;
};

struct TrackPoint {
  int x = 0, y = 0, z = 0;
};

// One edge's attributes as pushed at a bifurcation.
struct TrackEdge {
  int parent = -1, meanValue = 0, voxels = 0, frontMean = 0, frontSize = 0, startGeneration = 0,
      pushedPoints = 0, generations = 0;
};

struct TrackCounters {
  int edgeDepth = 0, edgePeak = 0, pointCount = 0, pointPeak = 0;
  int largestFront = 0, largestEdge = 0, componentSize = 0, largestComponent = 0;
  int generation = 0, highestGeneration = 0;
  int gapJumps = 0, rejected = 0, finished = 0;
  int64_t labelled = 0;
  // The "ave value" of the parent and child columns (0 for "---").
  int parentMean = 0, childMean = 0;
  // The edge attribute columns: the parent record (shown while hasParent; its first field the
  // edge's id) and the edge being grown (id first; its values once it has voxels).
  TrackEdge parentEdge, childEdge;
  bool hasParent = false, childHasVoxels = false;
};

// The colour index of root k of n (its nodes' colour with ColorByEdge off, and the root's own).
int RootColorIndex(int root, int count);

class GrowthHost {
 public:
  virtual ~GrowthHost() = default;
  virtual void Pump() {}
  virtual bool StopRequested() { return false; }
  virtual void ClearStop() {}
  // Step mode's pause; the host may set RegionGrower::forcedReject meanwhile.
  virtual void WaitForStep() {}
  // A recorded node to draw (colour index), and nodes first..end-1 to repaint in a COLORREF
  // (0 erases) when an edge is rejected; `pauseMs` before and after the azure flash.
  virtual void DrawNode(const PointRecord& /*node*/) {}
  virtual void RepaintNodes(int /*first*/, int /*end*/, uint32_t /*colorRef*/) {}
  virtual void SleepMs(int /*ms*/) {}
  virtual void ShowCounters(const TrackCounters& /*counters*/) {}
  virtual void ShowRootProgress(int /*root*/, int /*count*/) {}
};

class RegionGrower {
 public:
  static constexpr int kMaxRoots = 255;

  RegionGrower(TrackVolumes& volumes, const TrackSettings& settings, GrowthHost& host)
      : vol_(volumes), set_(settings), host_(host) {}

  // The volume's dimensions (set before a run).
  void SetDimensions(int width, int height, int depth) { w_ = width, h_ = height, d_ = depth; }

  // A root: nearer the first root than the last goes to the front, else appended; at 255
  // roots an appended one is lost and a front insertion drops the last.
  void AddInputNode(uint16_t x, uint16_t y, uint16_t z);
  // Every root with exactly these coordinates removed.
  void RemoveInputNode(const PointRecord& root);
  void ResetCounters();
  // Grows every root (a root outside the volume is skipped); PrepareWorkVolume first.
  void RunTracking();
  int GrowRegion();
  void ExpandFront(int g);
  int GrowFront(int g);
  void SearchOverGap(int g);

  std::vector<PointRecord> roots;
  std::vector<PointRecord> nodes;  // centreline nodes: attr = root index | colour index << 10
  int edgeFirstNode = 0;
  bool forcedReject = false;
  TrackCounters counters;

 private:
  uint64_t Index(const TrackPoint& p) const { return uint64_t(p.z) * w_ * h_ + uint64_t(p.y) * w_ + p.x; }
  bool Inside(int x, int y, int z) const { return x >= 0 && y >= 0 && z >= 0 && x < w_ && y < h_ && z < d_; }
  int Generation(const TrackPoint& p) const { return vol_.labels[Index(p)] & kLabelGeneration; }
  int Threshold() const { return set_.globalMin * 255 / 100; }
  int NodeColor() const;
  void PlaceNode(const std::vector<TrackPoint>& points);
  int Reject();

  TrackVolumes& vol_;
  const TrackSettings& set_;
  GrowthHost& host_;
  int w_ = 0, h_ = 0, d_ = 0;
  int rootIndex_ = 0;
  std::vector<TrackPoint> front_, previous_, segment_, component_, pointStack_;
  std::vector<TrackEdge> edgeStack_;
  TrackEdge popped_;
  int edgeId_ = 0, parentId_ = -1, startGeneration_ = 0, edgeGenerations_ = 0, edgeVoxels_ = 0;
  int64_t edgeSum_ = 0, frontSum_ = 0;
  bool gapMark_ = false;
};

}  // namespace volmira
