/*
 * Builds, parses and exchanges the clipboard records through which senders hand a command to a
 * viewer and learn how it ended. ThrottledRecordWriter puts a command and its sender record in one
 * opening; TakeSeqCommandIf turns that sender's tag into the newest entry of the ends record,
 * marks the end as running and then blanks the command. ReadSeqHandshake later looks for the tag
 * there. The clipboard is the only state both sides share, so what belongs together is read and
 * written within a single opening.
 */
#include "viewer/link/seq_records.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "controls/clipboard_text.h"
#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/time_stamp.h"
#include "platform/clipboard.h"
#include "platform/text_encoding.h"

namespace volmira {
namespace {

// Little-endian whatever the host: bytes 00 04 00 00 give 1024. The cast to uint8_t keeps a byte
// of 0x80 or more from spreading its sign into the higher bytes. The caller must have checked that
// four bytes exist from `at`.
uint32_t RecordWord(const std::string& record, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(static_cast<uint8_t>(record[at + i])) << (8 * i);
  return word;
}

void PutWord(std::string& bytes, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// With the length word, a command record has 1028 bytes and an end record 8; one entry of the ends
// record has 16 + 4 = 20.
constexpr size_t kCommandRecordBytes = 4 + kSeqCommandBytes;
constexpr size_t kEndRecordBytes = 4 + kSeqEndBytes;
constexpr size_t kTagBytes = sizeof(SeqTag);
constexpr size_t kEndEntryBytes = kTagBytes + 4;

// A HX_SEQ_CMD record whose command still waits (not withdrawn: its text is not empty).
bool CommandWaits(const std::string& record) {
  if (record.size() < kCommandRecordBytes) return false;
  // Compared as signed numbers, so a length word with its top bit set counts as negative and is
  // refused.
  if (static_cast<int32_t>(RecordWord(record, 0)) < static_cast<int32_t>(kSeqCommandBytes)) return false;
  // The first UTF-16 unit decides, and both its bytes are needed: U+3000 is stored as 00 30, whose
  // low byte alone would look like an empty text.
  return record[4] != 0 || record[5] != 0;
}

// The tag of the sender record when it names the HX_SEQ_CMD record's own text; else none (a
// sender that names none put the command).
std::optional<SeqTag> SenderTag(const std::optional<std::string>& sender, const std::string& command) {
  // Comparing the text keeps a sender record left from an earlier command from lending its tag to
  // a different one. The size must be exactly 16 + 1024 = 1040 bytes.
  if (!sender || sender->size() != kTagBytes + kSeqCommandBytes || command.size() < kCommandRecordBytes ||
      std::memcmp(sender->data() + kTagBytes, command.data() + 4, kSeqCommandBytes) != 0)
    return std::nullopt;
  SeqTag tag;
  std::memcpy(tag.data(), sender->data(), kTagBytes);
  return tag;
}

}  // namespace

// Stops at 512 units even when no zero unit ends the text. A text that cannot be converted comes
// back empty, which TakeSeqCommandIf treats as nothing to take.
std::string SeqCommandText(const SeqCommandPayload& payload) {
  size_t units = 0;
  while (units < kSeqCommandBytes / 2 && (payload[2 * units] | payload[2 * units + 1]) != 0) ++units;
  const std::string utf16(reinterpret_cast<const char*>(payload.data()), 2 * units);
  return platform::ConvertEncoding(utf16, "UTF-16LE", "UTF-8").value_or(std::string{});
}

SeqCommandPayload MakeSeqCommandPayload(const std::string& text) {
  SeqCommandPayload payload{};
  const std::string utf16 = platform::ConvertEncoding(text, "UTF-8", "UTF-16LE").value_or(std::string{});
  // Copies whole units only and at most 1022 bytes, so the last unit stays zero: 600 ASCII letters
  // become 1200 bytes, of which 511 units are kept.
  std::memcpy(payload.data(), utf16.data(), std::min<size_t>(utf16.size() & ~size_t{1}, kSeqCommandBytes - 2));
  return payload;
}

SeqTag NewSeqTag() {
  // The process, a count of its sends, and chance: unique across the senders of a session.
  static const uint64_t chance = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<uint32_t> count{0};
  SeqTag tag{};
  // The count tells apart the sends of one process, whose pid and chance stay the same; the atomic
  // increment gives concurrent callers different numbers.
  const uint32_t pid = static_cast<uint32_t>(::getpid()), n = ++count;
  std::memcpy(tag.data(), &pid, 4);
  std::memcpy(tag.data() + 4, &n, 4);
  std::memcpy(tag.data() + 8, &chance, 8);
  return tag;
}

std::string SeqCommandRecord(const SeqCommandPayload& payload) {
  std::string bytes;
  PutWord(bytes, kSeqCommandBytes);
  bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  return bytes;
}

// Unlike the other records this one has no length word; the tag comes first, at the offset
// SenderTag reads.
std::string SeqSenderRecord(const SeqCommandPayload& payload, const SeqTag& tag) {
  std::string bytes(reinterpret_cast<const char*>(tag.data()), tag.size());
  bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  return bytes;
}

std::string SeqEndRecord(int32_t state) {
  std::string bytes;
  PutWord(bytes, kSeqEndBytes);
  PutWord(bytes, static_cast<uint32_t>(state));
  return bytes;
}

void SeqEnds::Begin(const SeqTag& tag) {
  // The same command taken again (its first taking could not be written) stays one entry.
  if (!entries_.empty() && entries_.front().tag == tag && tag != SeqTag{}) {
    entries_.front().state = 0;
    return;
  }
  // Unnamed commands share the all-zero tag and cannot be told apart, so each gets an entry of its
  // own. A 33rd entry pushes out the oldest.
  entries_.insert(entries_.begin(), Entry{tag, 0});
  if (entries_.size() > kKept) entries_.pop_back();
}

// Reaches only the front entry, so it must be called before the next Begin. The clipboard does not
// change until the caller writes Record().
void SeqEnds::Finish(int32_t state) {
  if (!entries_.empty()) entries_.front().state = state;
}

std::string SeqEnds::Record() const {
  std::string bytes;
  PutWord(bytes, static_cast<uint32_t>(entries_.size()));
  for (const Entry& e : entries_) {
    bytes.append(reinterpret_cast<const char*>(e.tag.data()), e.tag.size());
    PutWord(bytes, static_cast<uint32_t>(e.state));
  }
  return bytes;
}

std::optional<SeqEnds> SeqEnds::Parse(const std::string& record) {
  if (record.size() < 4) return std::nullopt;
  const uint32_t count = RecordWord(record, 0);
  // The count is bounded before it is multiplied, and the size must match exactly: 3 entries need
  // 64 bytes. A count of 0 is valid and gives an empty list, which ReadSeqHandshake reads
  // differently from no list at all.
  if (count > kKept || record.size() != 4 + count * kEndEntryBytes) return std::nullopt;
  SeqEnds ends;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    const size_t at = 4 + i * kEndEntryBytes;
    std::memcpy(e.tag.data(), record.data() + at, e.tag.size());
    e.state = static_cast<int32_t>(RecordWord(record, at + kTagBytes));
    ends.entries_.push_back(e);
  }
  return ends;
}

bool ThrottledRecordWriter::Write(const void* payload, uint32_t size) {
  std::string bytes;
  PutWord(bytes, size);
  bytes.append(static_cast<const char*>(payload), size);
  return WriteRecord(bytes);
}

bool ThrottledRecordWriter::WriteRecord(const std::string& bytes, const std::string& alsoFormat,
                                       const std::string& alsoBytes) {
  return WriteRecordIf(bytes, alsoFormat, alsoBytes, [](const std::optional<std::string>&) { return true; }, nullptr);
}

bool ThrottledRecordWriter::WriteRecordIf(const std::string& bytes, const std::string& alsoFormat,
                                          const std::string& alsoBytes,
                                          bool (*free)(const std::optional<std::string>& held), bool* refused) {
  if (refused) *refused = false;
  const uint32_t t = clock_.NowMs();
  // Unsigned differences stay right when the millisecond counter wraps. With the last write at
  // 1000 and now 1120, it sleeps 180 ms.
  if (t - lastWrite_ < 300) clock_.SleepMs(static_cast<int>(lastWrite_ + 300 - t));
  lastWrite_ = t;
  const unsigned format = platform::RegisterClipboardFormat(format_);
  const unsigned also = alsoFormat.empty() ? 0 : platform::RegisterClipboardFormat(alsoFormat);
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (format != 0 && (alsoFormat.empty() || also != 0)) {
      platform::Clipboard clipboard(platform::kClipboardSendMs);
      if (clipboard.IsOpen()) {
        // Asked in the same opening as the write, so no other program can put a record between the
        // look and the write.
        if (!free(clipboard.GetData(format))) {
          if (refused) *refused = true;
          return false;
        }
        if (clipboard.SetData(format, bytes) && (also == 0 || clipboard.SetData(also, alsoBytes))) return true;
      }
    }
    log_ += logName_ + " " + std::to_string(attempt) + " : " + MakeDateStamp(-3) + "\r\n";
    if (!logFolder_.empty() && FileExists(JoinPath(logFolder_, "App.sln")))
      WriteTextLines(JoinPath(logFolder_, logFileName_), log_, "");
    // The pause follows the tenth failure too, so a complete failure blocks the caller for at
    // least 3 seconds.
    clock_.SleepMs(300);
  }
  return false;
}

// The text is returned even when `accept` declines it, so a non-empty result alone does not mean
// that the command was taken.
std::string TakeSeqCommandIf(bool (*accept)(const std::string&, void*), void* context, SeqEnds* ends, bool* held) {
  if (held) *held = false;
  const unsigned format = platform::RegisterClipboardFormat(kSeqCommandFormat);
  if (format == 0 || !platform::IsClipboardFormatAvailable(format)) return {};
  platform::Clipboard clipboard;
  const std::optional<std::string> record = clipboard.GetData(format);
  if (!record || record->size() < kCommandRecordBytes) return {};
  const uint32_t length = RecordWord(*record, 0);
  if (static_cast<int32_t>(length) < static_cast<int32_t>(kSeqCommandBytes)) return {};
  SeqCommandPayload payload;
  std::memcpy(payload.data(), record->data() + 4, kSeqCommandBytes);
  const std::string text = SeqCommandText(payload);
  if (!text.empty() && accept(text, context)) {
    // The end first: a command withdrawn while an older finish still stood there would let its
    // sender take that finish for its own.
    const unsigned endFormat = platform::RegisterClipboardFormat(kSeqEndFormat);
    const unsigned sender = platform::RegisterClipboardFormat(kSeqSenderFormat);
    const unsigned named = platform::RegisterClipboardFormat(kSeqEndsFormat);
    // Works on a copy: when a write below fails, the caller's list still matches the commands
    // really taken.
    SeqEnds next = ends ? *ends : SeqEnds{};
    next.Begin(sender != 0 ? SenderTag(clipboard.GetData(sender), *record).value_or(SeqTag{}) : SeqTag{});
    // Withdrawn as the sequencer withdraws a command: capacity 1024, an all-zero text.
    const std::string cleared = SeqCommandRecord(SeqCommandPayload{});
    // The command is cleared last, so a failure in an earlier write leaves it waiting for a later
    // look.
    if (endFormat == 0 || named == 0 || !clipboard.SetData(endFormat, SeqEndRecord(0)) ||
        !clipboard.SetData(named, next.Record()) || !clipboard.SetData(format, cleared)) {
      if (held) *held = true;
      return {};
    }
    if (ends) *ends = next;
  }
  return text;
}

// A record too short or with too small a length word holds no command either, so its place counts
// as free.
bool SeqCommandPlaceFree(const std::optional<std::string>& held) { return !held || !CommandWaits(*held); }

SeqHandshake ReadSeqHandshake(const SeqCommandPayload& sent, const SeqTag& tag) {
  SeqHandshake seen;
  const unsigned command = platform::RegisterClipboardFormat(kSeqCommandFormat);
  const unsigned end = platform::RegisterClipboardFormat(kSeqEndFormat);
  const unsigned sender = platform::RegisterClipboardFormat(kSeqSenderFormat);
  const unsigned named = platform::RegisterClipboardFormat(kSeqEndsFormat);
  if (command == 0 || end == 0 || sender == 0 || named == 0) return seen;
  platform::Clipboard clipboard;
  if (!clipboard.IsOpen()) return seen;
  seen.read = true;
  const std::optional<std::string> waiting = clipboard.GetData(command);
  // A tag from SenderTag implies at least 1028 bytes in the waiting record, which is what makes
  // the memcmp after it stay in bounds.
  seen.commandWaiting = waiting && SenderTag(clipboard.GetData(sender), *waiting) == tag &&
                        std::memcmp(waiting->data() + 4, sent.data(), kSeqCommandBytes) == 0;
  // While the command waits, the end records can only speak of other commands.
  if (seen.commandWaiting) return seen;
  const std::optional<std::string> state = clipboard.GetData(end);
  const int32_t recordState = state && state->size() >= kEndRecordBytes && RecordWord(*state, 0) >= kSeqEndBytes
                                  ? static_cast<int32_t>(RecordWord(*state, 4))
                                  : 0;
  const std::optional<std::string> namedRecord = clipboard.GetData(named);
  const std::optional<SeqEnds> ends = namedRecord ? SeqEnds::Parse(*namedRecord) : std::nullopt;
  bool newest = true;
  if (ends) {
    // A viewer that names its commands took it, and it is named; or it never took it.
    seen.end = kSeqCommandLost;
    for (const SeqEnds::Entry& e : ends->entries()) {
      if (e.tag == tag) {
        seen.end = e.state;
        break;
      }
      // Reached once per entry passed over: a match at index 0 leaves `newest` true, one at index
      // 1 makes it false.
      newest = false;
    }
  } else {
    seen.end = recordState;
  }
  // HX_SEQ_END has one slot, belonging to the newest command; resetting it for an older one would
  // wipe an end its own sender may not have seen. A lost command, -1, resets nothing.
  if (seen.end > 0 && newest && recordState != 0) clipboard.SetData(end, SeqEndRecord(0));  // seen
  return seen;
}

}  // namespace volmira
