// The vessel tracing engine, free of windows: the candidate directions, the voxel line walk,
// and the step machine that lets two fronts, one from each end of a segment, step in turn
// towards each other along the brightest path, one step a timer tick. The tracer panel owns
// one engine and feeds it the current trace; tests drive it directly.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/data/trace_file.h"

namespace volmira {

struct TracerParams {
  int moveDistance = 6;        // TrMoveDistance: voxels a step
  double movableRange = -0.33; // TrMovableRange: lowest forward component of a direction
  int sphereDivide = 5;        // TrSphereDivide
  double intensePower = 1.0;   // TrIntensePower
  double draggedForce = 0.25;  // TrDraggedForce
  double tracingSpeed = 10.0;  // TrTracingSpeed
  int autoReplacer = 3;        // AutoReplacer: pick radius in pixels
};

struct Direction {
  double x = 0, y = 0, z = 0;
};

// Unit directions of a step's local frame, +z along the aim, on a grid of n divisions,
// keeping those whose forward component is at least `lowest`.
std::vector<Direction> BuildSearchDirections(int n, double lowest);

// The voxels from `from` to `to` along the major axis (strictly larger difference wins),
// both ends included; empty when they are the same voxel.
std::vector<NodePoint> NodeLineBetween(const NodePoint& from, const NodePoint& to);

// The voxels Nj + d*i/M (i < M, major axis by >= ties towards x, then y) and then Nj+1: the
// rule of the value file and of the trim conversion.
template <class Visit>
void WalkResultPair(const NodePoint& a, const NodePoint& b, Visit&& visit) {
  const int dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy, az = dz < 0 ? -dz : dz;
  const int m = (ax >= ay && ax >= az) ? ax : (ay >= az ? ay : az);
  for (int i = 0; i < m; ++i) visit(a.x + dx * i / m, a.y + dy * i / m, a.z + dz * i / m);
  visit(b.x, b.y, b.z);
}

// The voxels the engine reads.
struct TraceVolume {
  const uint16_t* voxels = nullptr;
  uint32_t width = 0, height = 0, depth = 0;
  double level = 1;  // the 0.001 % level that brightness is measured against
  bool Inside(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && static_cast<uint32_t>(x) < width &&
           static_cast<uint32_t>(y) < height && static_cast<uint32_t>(z) < depth;
  }
  uint16_t At(int x, int y, int z) const {
    return voxels[(static_cast<uint64_t>(z) * height + y) * width + x];
  }
};

// The voxel's value and the integer mean of the others of its clipped 3x3x3 box; false
// (both 0) outside the volume.
bool GetVoxelWithNeighborMean(const TraceVolume& v, int x, int y, int z, int& value, int& mean);

class TraceEngine {
 public:
  enum State { kIdle = 0, kBusy = 1, kSetUp = 2, kCandidates = 3, kMove = 4 };
  // A segment that neither meets nor drifts apart stops after this many steps.
  static constexpr int kMaxSegmentSteps = 4096;

  // Starts tracing the trace's segments (needs two input nodes); its result keeps the
  // untraced form until the trace is assembled.
  void Start(TraceRecord& trace);
  void Stop();
  // One tick of the step machine. True when the trace was finished (assembled into
  // `trace.resultNodes`) by this tick.
  bool Step(TraceRecord& trace, const TraceVolume& volume, const TracerParams& params,
            const std::vector<Direction>& directions);
  // Runs the machine until the trace is done (the batch and the tests).
  void RunToEnd(TraceRecord& trace, const TraceVolume& volume, const TracerParams& params,
                const std::vector<Direction>& directions);

  int state() const { return state_; }
  bool running() const { return running_; }
  const std::vector<NodePoint>& points() const { return points_; }
  const NodePoint* aimLine() const { return aimLine_; }
  int segment() const { return segment_; }

  // The two halves of a step, public for the benchmark.
  void TraceStep(const TraceVolume& volume, const TracerParams& params,
                 const std::vector<Direction>& directions);
  bool AutoTrace(TraceRecord& trace, const TraceVolume& volume, const TracerParams& params);
  // Points found, merged with the input nodes into the result, segment by segment.
  void AssembleTraceResult(TraceRecord& trace);
  void SetFronts(const NodePoint& a, const NodePoint& b) { frontA_ = a, frontB_ = b; }
  size_t candidateCount() const { return candidates_.size(); }

 private:
  bool BeginSegment(TraceRecord& trace, int k);
  bool NextSegment(TraceRecord& trace);

  int state_ = kIdle;
  bool running_ = false;
  int segment_ = -1;
  NodePoint frontA_, frontB_;
  int side_ = 0;
  NodePoint previous_[2];
  bool hasPrevious_[2] = {false, false};
  int minDistance2_ = 0;
  int segmentSteps_ = 0;
  std::vector<NodePoint> points_;
  std::vector<NodePoint> candidates_;
  std::vector<NodePoint> line_;
  NodePoint aimLine_[2];
};

}  // namespace volmira
