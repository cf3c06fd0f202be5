/*
 * Carries a view from one viewer to another as a 96-byte clipboard record. On the sending side the
 * view is packed with the next counter and written either on the caller's thread or by one
 * background thread that holds a single record at a time. On the receiving side the bytes are
 * unpacked and filtered by sender and counter, and the selected parts are copied into the view.
 * Publishing directly, receiving and clearing first wait for the background write, which keeps the
 * record in call order. Applying checks nothing itself; ViewLinkPartsTaken does the checking and
 * returns the options to apply with.
 */
#include "viewer/link/view_link.h"

#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "controls/clipboard_text.h"

namespace volmira {

// The record is the memory image of its fields on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(float) == 4);

// Each offset is the sum of the sizes before it: 8 + 36 = 44, 44 + 36 = 80, 80 + 12 = 92, and 92 +
// 4 fills the 96 bytes. The decoder must use the same offsets.
std::array<uint8_t, kViewLinkBytes> EncodeViewLinkRecord(const ViewLinkRecord& r) {
  std::array<uint8_t, kViewLinkBytes> b{};
  std::memcpy(b.data(), &r.linkId, 4);
  std::memcpy(b.data() + 4, &r.counter, 4);
  std::memcpy(b.data() + 8, r.matrix.data(), 36);
  std::memcpy(b.data() + 44, r.cube.data(), 36);
  std::memcpy(b.data() + 80, r.pivot.data(), 12);
  std::memcpy(b.data() + 92, &r.zoomLevel, 4);
  return b;
}

ViewLinkRecord DecodeViewLinkRecord(const std::array<uint8_t, kViewLinkBytes>& b) {
  ViewLinkRecord r;
  std::memcpy(&r.linkId, b.data(), 4);
  std::memcpy(&r.counter, b.data() + 4, 4);
  std::memcpy(r.matrix.data(), b.data() + 8, 36);
  std::memcpy(r.cube.data(), b.data() + 44, 36);
  std::memcpy(r.pivot.data(), b.data() + 80, 12);
  std::memcpy(&r.zoomLevel, b.data() + 92, 4);
  return r;
}

namespace {

bool IsRotation(const Matrix3& m) {
  // NaN has to be caught here: it compares false with the tolerance below and would pass.
  for (float v : m)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      // Rows i and j must give 1 with themselves and 0 with each other. A row of length 1.004
      // gives about 1.008 and passes; one of 1.01 gives 1.0201 and fails.
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += double(m[3 * i + k]) * m[3 * j + k];
      if (std::abs(dot - (i == j ? 1.0 : 0.0)) > 0.01) return false;
    }
  return true;
}

}  // namespace

std::optional<ViewLinkOptions> ViewLinkPartsTaken(const ViewLinkRecord& r, const ViewLinkOptions& o,
                                                  const VolumeSize& volume) {
  if (o.turn && !(IsRotation(r.matrix) && IsRotation(r.cube))) return std::nullopt;
  ViewLinkOptions taken = o;
  const int size[3] = {volume.width, volume.height, volume.depth};
  // With a width of 512, x = 511 is taken and 512 is not.
  for (int i = 0; i < 3; ++i)
    if (r.pivot[static_cast<size_t>(i)] < 0 || r.pivot[static_cast<size_t>(i)] >= size[i]) taken.move = false;
  return taken;
}

// At 90 degrees a row (a, b, c) becomes (-c, b, a).
void TurnAboutVertical(Matrix3& m, int degrees) {
  const float s = static_cast<float>(std::sin(degrees * 0.017453292519944444));
  const float c = static_cast<float>(std::cos(degrees * 0.017453292519944444));
  for (int r = 0; r < 3; ++r) {
    const float a = m[3 * r], b = m[3 * r + 2];
    m[3 * r] = c * a - s * b;
    m[3 * r + 2] = s * a + c * b;
  }
}

namespace {

using RecordBytes = std::array<uint8_t, kViewLinkBytes>;

bool WriteRecord(const RecordBytes& bytes) {
  return WriteClipboardRecord(kViewLinkFormat, bytes.data(), kViewLinkBytes);
}

// One record at a time written off the caller's thread. The store's file is replaced by a
// rename, a few hundred microseconds a render on a busy disk, which the projection now hides.
class BackgroundWriter {
 public:
  static BackgroundWriter& Instance() {
    static BackgroundWriter writer;
    return writer;
  }
  // Blocks while an earlier record is still being written, so none is replaced unwritten. The
  // thread starts with the first record.
  void Put(const RecordBytes& bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return !pending_; });
    pending_ = bytes;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
  }
  void Finish() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return !pending_; });
  }
  ~BackgroundWriter() {
    {
      // The lock is released before the join, since Run needs it to wake and see stop_.
      std::unique_lock<std::mutex> hold(lock_);
      done_.wait(hold, [&] { return !pending_; });
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return stop_ || pending_; });
      if (!pending_) return;
      const RecordBytes bytes = *pending_;
      // pending_ stays set during the unlocked write, which keeps Put and Finish waiting.
      hold.unlock();
      WriteRecord(bytes);
      hold.lock();
      pending_.reset();  // only now: a reader that waited sees the record in the store
      done_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::optional<RecordBytes> pending_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

void ViewLink::FinishPublishing() { BackgroundWriter::Instance().Finish(); }

// The record is built before the return, so the caller may change the view while it is written.
void ViewLink::PublishInBackground(int32_t linkId, const ViewTransform& view, int32_t zoomLevel) {
  BackgroundWriter::Instance().Put(NextRecord(linkId, view, zoomLevel));
}

bool ViewLink::Publish(int32_t linkId, const ViewTransform& view, int32_t zoomLevel) {
  FinishPublishing();
  return WriteRecord(NextRecord(linkId, view, zoomLevel));
}

std::array<uint8_t, kViewLinkBytes> ViewLink::NextRecord(int32_t linkId, const ViewTransform& view,
                                                         int32_t zoomLevel) {
  ViewLinkRecord r;
  r.linkId = linkId;
  // Counting starts at 1, leaving 0 in lastCounter to mean none seen.
  r.counter = ++counter;
  r.matrix = view.current;
  r.cube = view.cube;
  for (int i = 0; i < 3; ++i) r.pivot[static_cast<size_t>(i)] = view.pivot[static_cast<size_t>(i)];
  r.zoomLevel = zoomLevel;
  return EncodeViewLinkRecord(r);
}

std::optional<ViewLinkRecord> ViewLink::Receive() {
  FinishPublishing();
  std::array<uint8_t, kViewLinkBytes> bytes{};
  if (!ReadClipboardRecord(kViewLinkFormat, bytes.data(), kViewLinkBytes, false)) return std::nullopt;
  const ViewLinkRecord r = DecodeViewLinkRecord(bytes);
  if (r.linkId == 0) return std::nullopt;  // a cleared record
  if (partner == 0) partner = r.linkId;
  // Tests for a different counter, not a higher one: after 7, a partner that restarts at 1 is
  // still heard.
  if (r.linkId != partner || r.counter == lastCounter) return std::nullopt;
  lastCounter = r.counter;
  return r;
}

void ViewLink::Apply(const ViewLinkRecord& r, const ViewLinkOptions& o, ViewTransform& view) {
  if (o.turn) {
    Matrix3 m = r.matrix;
    if (o.angleDegrees != 0) TurnAboutVertical(m, o.angleDegrees);
    // The next render composes the view from its base: both take the received rotation.
    view.current = view.base = m;
    view.cube = view.cubeBase = r.cube;
    // The angles are already in the received matrix; left set, they would turn the view again at
    // the next composition.
    view.alpha = view.beta = view.gamma = 0;
  }
  if (o.move) {
    for (int i = 0; i < 3; ++i) view.pivot[static_cast<size_t>(i)] = r.pivot[static_cast<size_t>(i)];
    view.savedPivot = view.pivot;
  }
}

// Waits first, or a pending record could land after the clear. Zero bytes decode to link id 0,
// which Receive ignores.
bool ViewLink::ClearRecord() {
  FinishPublishing();
  return WriteRecord(RecordBytes{});
}

}  // namespace volmira
