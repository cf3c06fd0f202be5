// The view link between two viewer windows: each viewer publishes its rotation, cube
// rotation, pivot and zoom under the registered format "HX_LINK" before every render; a
// viewer whose link lamp is on takes the records of the first viewer it hears from, each once,
// as its link options select.
//   ViewLinkRecord (96 bytes, little-endian): int32 link id (the sender's identity as a
//   number), int32 counter (1, 2, ... a publication), float32[9] rotation, float32[9] cube
//   rotation, int32[3] pivot, int32 zoom level (the zoom field's step).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "viewer/render/view_transform.h"

namespace volmira {

inline constexpr const char* kViewLinkFormat = "HX_LINK";
inline constexpr uint32_t kViewLinkBytes = 96;

struct ViewLinkRecord {
  int32_t linkId = 0;
  int32_t counter = 0;
  Matrix3 matrix{};
  Matrix3 cube{};
  std::array<int32_t, 3> pivot{};
  int32_t zoomLevel = 0;
};

std::array<uint8_t, kViewLinkBytes> EncodeViewLinkRecord(const ViewLinkRecord& r);
ViewLinkRecord DecodeViewLinkRecord(const std::array<uint8_t, kViewLinkBytes>& bytes);

// What the link options strip lets through.
struct ViewLinkOptions {
  bool zoom = true, move = true, turn = true;
  int angleDegrees = 0;  // the turn about the vertical screen axis; 0 none
};

// What of a record a viewer takes, of what `o` selects: any process may put a record there.
// With the turn followed both matrices must be rotations (finite, rows of unit length at right
// angles, within a hundredth: the settings files keep three decimals), else nothing is taken.
// A pivot outside the volume, as the view settings refuse theirs, is left out (the leader may
// show a larger data set); the turn and the zoom are still taken.
std::optional<ViewLinkOptions> ViewLinkPartsTaken(const ViewLinkRecord& r, const ViewLinkOptions& o,
                                                  const VolumeSize& volume);

// Each row of m turned by `degrees` about the vertical screen axis, in single precision.
void TurnAboutVertical(Matrix3& m, int degrees);

class ViewLink {
 public:
  // The record of this view, with the next counter, as the clipboard's HX_LINK.
  bool Publish(int32_t linkId, const ViewTransform& view, int32_t zoomLevel);
  // The same record, written by a thread of the link's own while the caller goes on (a
  // render's projection runs meanwhile); FinishPublishing waits for the write. Every other use
  // of the record here waits for it first, so that writes and reads keep the order of the calls.
  void PublishInBackground(int32_t linkId, const ViewTransform& view, int32_t zoomLevel);
  static void FinishPublishing();
  // The partner's next record, when there is one: a record of another viewer, one seen
  // before, a short or missing one give nothing.
  std::optional<ViewLinkRecord> Receive();
  // Applies what the options select: rotation (and cube) into the view's base and current
  // matrices, the pivot; the zoom level comes back in the record for the zoom field.
  static void Apply(const ViewLinkRecord& r, const ViewLinkOptions& o, ViewTransform& view);
  // Switching the link on: the next record fixes the partner again.
  void Forget() {
    partner = 0;
    lastCounter = 0;
  }
  // The next record is taken even when its counter was seen (the options changed).
  void TakeAgain() { lastCounter = 0; }
  // The record on the clipboard cleared (96 zero bytes), as the link lamp does.
  static bool ClearRecord();

  int32_t counter = 0;
  int32_t partner = 0;
  int32_t lastCounter = 0;

 private:
  std::array<uint8_t, kViewLinkBytes> NextRecord(int32_t linkId, const ViewTransform& view, int32_t zoomLevel);
};

}  // namespace volmira
