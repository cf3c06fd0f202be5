// The sequencer's clipboard records and their writers.
//   HX_SEQ_CMD: int32 1024, then 512 UTF-16 units of a command text, zero-padded (at most
//               511 characters, so the text always ends in a zero unit);
//   HX_SEQ_END: int32 4, then int32 state: 0 the command runs, 1 it has finished.
// Each writer waits until 300 ms have passed since its previous write and tries ten times,
// 300 ms apart, while another program holds the clipboard; failed tries are logged.
//
// Several senders may talk to one viewer at once, and each record has one slot: so that each
// is told of its own command only, two records of this system's own go beside them, which
// readers of the two alone never see:
//   "volmira.seq.sender": 16 bytes of a tag unique to one send, then the 1024 text bytes of
//                         the HX_SEQ_CMD it names (put in the same opening as that record);
//   "volmira.seq.ends":   int32 count, count x (16 bytes of tag, int32 state): the commands
//                         the viewer took from HX_SEQ_CMD last, newest first, with their ends
//                         (written in the same opening as HX_SEQ_END).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/link/link_host.h"

namespace volmira {

inline constexpr const char* kSeqCommandFormat = "HX_SEQ_CMD";
inline constexpr const char* kSeqEndFormat = "HX_SEQ_END";
inline constexpr const char* kSeqSenderFormat = "volmira.seq.sender";
inline constexpr const char* kSeqEndsFormat = "volmira.seq.ends";
inline constexpr uint32_t kSeqCommandBytes = 1024;
inline constexpr uint32_t kSeqEndBytes = 4;
// The end record's states: 0 while a command runs; any other value ends it, 1 done and
// kSeqEndFailed when it could not do what it was asked (a capture that could not be written).
inline constexpr int32_t kSeqEndDone = 1;
inline constexpr int32_t kSeqEndFailed = 2;

// A sender's command whose record another replaced before any viewer took it (never carried
// out): the sender sends it again.
inline constexpr int32_t kSeqCommandLost = -1;

using SeqCommandPayload = std::array<uint8_t, kSeqCommandBytes>;
using SeqTag = std::array<uint8_t, 16>;
// The command text of a payload, up to its first zero unit (UTF-8).
std::string SeqCommandText(const SeqCommandPayload& payload);
// A payload holding the first 511 UTF-16 units of the text.
SeqCommandPayload MakeSeqCommandPayload(const std::string& text);
// A tag that no other send of this or another process has (never all zero).
SeqTag NewSeqTag();
// HX_SEQ_CMD's bytes for the payload.
std::string SeqCommandRecord(const SeqCommandPayload& payload);
// The sender record naming that payload by the tag.
std::string SeqSenderRecord(const SeqCommandPayload& payload, const SeqTag& tag);
// HX_SEQ_END's bytes: the length 4, then the state.
std::string SeqEndRecord(int32_t state);

// The viewer's ends of the commands it took from HX_SEQ_CMD, newest first, as the ends record
// carries them. A command that no sender record named has an all-zero tag.
class SeqEnds {
 public:
  static constexpr size_t kKept = 32;  // far more than can end between two looks of a sender
  struct Entry {
    SeqTag tag{};
    int32_t state = 0;
  };
  // The command taken: running.
  void Begin(const SeqTag& tag);
  // The newest command's end.
  void Finish(int32_t state);
  // The ends record's bytes.
  std::string Record() const;
  // The ends an ends record carries; none when it is no such record.
  static std::optional<SeqEnds> Parse(const std::string& record);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

class ThrottledRecordWriter {
 public:
  // `logName` starts the log line of a failed try; `log` collects them for the whole run.
  ThrottledRecordWriter(std::string format, std::string logName, LinkClock& clock,
                        std::string& log)
      : format_(std::move(format)), logName_(std::move(logName)), clock_(clock), log_(log) {}
  // When "App.sln" exists in this folder, the whole log goes to "clipError_hx.txt" there
  // after every failed try.
  void SetLogFolder(const std::string& folder) { logFolder_ = folder; }
  void SetLogFileName(const std::string& name) { logFileName_ = name; }
  // False when all ten tries failed.
  bool Write(const void* payload, uint32_t size);
  // The same with the record's whole bytes, its length word included, and with `alsoBytes`
  // put as `alsoFormat` in the same opening of the clipboard (unless that is empty).
  bool WriteRecord(const std::string& bytes, const std::string& alsoFormat = "", const std::string& alsoBytes = "");
  // The same, put only while `free` finds the record's place free in that opening; *refused
  // is set when it did not (no try is then logged or repeated).
  bool WriteRecordIf(const std::string& bytes, const std::string& alsoFormat, const std::string& alsoBytes,
                     bool (*free)(const std::optional<std::string>& held), bool* refused);

 private:
  std::string format_, logName_;
  LinkClock& clock_;
  std::string& log_;
  std::string logFolder_, logFileName_ = "clipError_hx.txt";
  uint32_t lastWrite_ = 0;
};


// Reads HX_SEQ_CMD and, only when `accept` takes its text, clears the record in the same
// opening of the clipboard, so the command is taken once and a record for another viewer
// stays. The same opening sets HX_SEQ_END to 0 (running), begins the command in `ends` under
// the tag its sender record gives, and writes them: from the moment its command is withdrawn,
// its sender finds it named there.
// Returns the text read (empty when there is none or it is shorter than 1024 bytes).
// When the record was taken but could not be cleared (a full disk), the text is not returned
// and `*held` is set: run now, the command would run again on every later look.
template <typename Accept>
std::string TakeSeqCommand(Accept&& accept, SeqEnds& ends, bool* held = nullptr);
std::string TakeSeqCommandIf(bool (*accept)(const std::string&, void*), void* context, SeqEnds* ends = nullptr,
                             bool* held = nullptr);
template <typename Accept>
std::string TakeSeqCommand(Accept&& accept, SeqEnds& ends, bool* held) {
  return TakeSeqCommandIf(
      [](const std::string& text, void* c) { return (*static_cast<Accept*>(c))(text); }, &accept, &ends, held);
}

// What a sender finds of its command, in one opening of the clipboard.
struct SeqHandshake {
  bool read = false;            // the clipboard opened
  bool commandWaiting = false;  // HX_SEQ_CMD still holds the sender's record
  int32_t end = 0;              // its end: 0 not yet, kSeqCommandLost, or the state it ended with
};
// Looks for the sender's command (payload and tag): still waiting; or named in the ends,
// running or ended (when its end is the newest, HX_SEQ_END is set back to 0 in the same
// opening, as the sequencer does once it has seen a finish); or neither, when another record
// replaced it before a viewer took it (lost). Without an ends record (a viewer that names no
// command), HX_SEQ_END counts as the sender's once its command is no longer waiting.
SeqHandshake ReadSeqHandshake(const SeqCommandPayload& sent, const SeqTag& tag);
// HX_SEQ_CMD's place is free for a sender's record: no record, or one whose command is no
// longer waiting (withdrawn: an empty text).
bool SeqCommandPlaceFree(const std::optional<std::string>& held);

}  // namespace volmira
