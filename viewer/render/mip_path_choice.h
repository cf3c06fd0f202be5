// Which of its ways the projection of a turned view takes.
//
// A turned view meets each band's image through packed words, and there are several ways to
// do it (plain SSE2, AVX2, AVX-512 one word at a time, AVX-512 gathers and scatters, words
// carried through the slices, AVX2 skipping the voxels that cannot win): every one gives the
// same picture bit for bit, but which is fastest depends on the processor, the worker count
// (workers on one core share its gather units and caches), the stride and the view. So the
// renderer measures: the first renders of each kind take the paths in turn, timed, and from
// then on the fastest one is kept for the run. Nothing is decided from the instruction set
// alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace volmira {

enum class MipPath : int {
  kAuto = -1,         // the fastest measured on this machine for the render's kind
  kBaseline = 0,      // SSE2: pixels and words one column at a time
  kAvx2 = 1,          // pixels eight columns a step, each word met in turn
  kAvx512 = 2,        // pixels sixteen columns a step, each word met in turn
  kAvx512Gather = 3,  // four rows side by side, eight columns gathered, met and scattered
  kAvx512Carry = 4,   // each column's word carried through the slices while its pixel stays
  kAvx512ReadBack = 5,  // as kAvx512, each pixel and word read back from memory to be met
  kAvx2Floor = 6,  // as kAvx2, but voxels below the floor of the pixels they can reach skipped
  kAvx2FloorExact = 7,  // as kAvx2Floor, each passing voxel also checked against its own pixel
};
constexpr int kMipPathCount = 8;

const char* MipPathName(MipPath path);
// Whether the processor runs the path.
bool MipPathAvailable(MipPath path);
// The paths the processor runs, in the order above.
std::vector<MipPath> AvailableMipPaths();
// The path taken without a measurement: the widest vectors, one word at a time.
MipPath DefaultMipPath();
// The vector level a path uses for the work every path shares (2 AVX-512, 1 AVX2, 0 SSE2).
int MipPathVectorLevel(MipPath path);

// Holds every render to one path (kAuto: the measured choice again). For the tests and the
// benchmark; a path the processor does not run falls back to the default.
void SetMipPath(MipPath path);
MipPath ForcedMipPath();

// What the fastest path depends on: the workers, the stride, the volume, and how far one
// slice moves a voxel across the image (the carried words pay off only while it is small).
struct MipPathKey {
  int workers = 1, stride = 1;
  int width = 0, height = 0, depth = 0;
  int slant = 0;  // 1 where a slice step moves a voxel 0.35 pixels or more across the image
  bool operator==(const MipPathKey&) const = default;
};

// Times the candidate paths of each kind of render and keeps the fastest. The renderer's own
// chooses among the paths this processor runs; one made with other candidates is fed times
// without running any path.
class MipPathChooser {
 public:
  // `standard` is the path taken without a measurement; it is one of `candidates`.
  MipPathChooser(std::vector<MipPath> candidates, MipPath standard);
  MipPathChooser(const MipPathChooser&) = delete;
  MipPathChooser& operator=(const MipPathChooser&) = delete;
  ~MipPathChooser();
  MipPath Next(const MipPathKey& key);
  void Record(const MipPathKey& key, MipPath path, double ms);
  MipPath Chosen(const MipPathKey& key);
  void Forget();

 private:
  struct Kinds;
  std::vector<MipPath> candidates_;
  MipPath standard_;
  std::unique_ptr<Kinds> kinds_;
};

// The path for the next render of `key`: the forced path, the kept choice, or the next one to
// time.
MipPath NextMipPath(const MipPathKey& key);
// The time of a render of `key` on `path` (renders that were abandoned are not recorded).
void RecordMipPathTime(const MipPathKey& key, MipPath path, double ms);
// The kept choice for `key`, kAuto while it is still being measured.
MipPath ChosenMipPath(const MipPathKey& key);
// Forgets every choice (the tests, and a benchmark that measures the choosing again).
void ForgetMipPathChoices();

}  // namespace volmira
