// The sequencer's clipboard records and their writers.
//   HX_SEQ_CMD: int32 1024, then 512 UTF-16 units of a command text, zero-padded (at most
//               511 characters, so the text always ends in a zero unit);
//   HX_SEQ_END: int32 4, then int32 state: 0 the command runs, 1 it has finished.
// Each writer waits until 300 ms have passed since its previous write and tries ten times,
// 300 ms apart, while another program holds the clipboard; failed tries are logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "viewer/link/link_host.h"

namespace volmira {

inline constexpr const char* kSeqCommandFormat = "HX_SEQ_CMD";
inline constexpr const char* kSeqEndFormat = "HX_SEQ_END";
inline constexpr uint32_t kSeqCommandBytes = 1024;
inline constexpr uint32_t kSeqEndBytes = 4;
// The end record's states: 0 while a command runs; any other value ends it, 1 done and
// kSeqEndFailed when it could not do what it was asked (a capture that could not be written).
inline constexpr int32_t kSeqEndDone = 1;
inline constexpr int32_t kSeqEndFailed = 2;

using SeqCommandPayload = std::array<uint8_t, kSeqCommandBytes>;
// The command text of a payload, up to its first zero unit (UTF-8).
std::string SeqCommandText(const SeqCommandPayload& payload);
// A payload holding the first 511 UTF-16 units of the text.
SeqCommandPayload MakeSeqCommandPayload(const std::string& text);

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

 private:
  std::string format_, logName_;
  LinkClock& clock_;
  std::string& log_;
  std::string logFolder_, logFileName_ = "clipError_hx.txt";
  uint32_t lastWrite_ = 0;
};

// Writes HX_SEQ_END with a state through the writer.
bool WriteSeqEnd(ThrottledRecordWriter& writer, int32_t state);

// Reads HX_SEQ_CMD and, only when `accept` takes its text, clears the record in the same
// opening of the clipboard, so the command is taken once and a record for another viewer
// stays. The same opening sets HX_SEQ_END to 0 (running): from the moment its command is
// withdrawn, its sender finds no end but the one of its own command (SeqHandshake below).
// Returns the text read (empty when there is none or it is shorter than 1024 bytes).
// When the record was taken but could not be cleared (a full disk), the text is not returned
// and `*held` is set: run now, the command would run again on every later look.
template <typename Accept>
std::string TakeSeqCommand(Accept&& accept, bool* held = nullptr);
std::string TakeSeqCommandIf(bool (*accept)(const std::string&, void*), void* context, bool* held = nullptr);
template <typename Accept>
std::string TakeSeqCommand(Accept&& accept, bool* held) {
  return TakeSeqCommandIf(
      [](const std::string& text, void* c) { return (*static_cast<Accept*>(c))(text); }, &accept, held);
}

// What a sender sees in one opening of the clipboard: whether its command still waits in
// HX_SEQ_CMD, and the state in HX_SEQ_END. While its command waits, an end there belongs to
// another command (a text's, or one its sender stopped waiting for); once the viewer has
// withdrawn it, the viewer has set the end to running in that opening, so a finish found
// afterwards is its own.
struct SeqHandshake {
  bool read = false;            // the clipboard opened
  bool commandWaiting = false;  // HX_SEQ_CMD still holds the sender's payload
  int32_t end = 0;              // HX_SEQ_END's state (0 without a readable record)
};
SeqHandshake ReadSeqHandshake(const SeqCommandPayload& sent);

}  // namespace volmira
