#include "viewer/link/seq_records.h"

#include <algorithm>
#include <cstring>

#include "controls/clipboard_text.h"
#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/time_stamp.h"
#include "platform/clipboard.h"
#include "platform/text_encoding.h"

namespace volmira {
namespace {

uint32_t RecordWord(const std::string& record, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(static_cast<uint8_t>(record[at + i])) << (8 * i);
  return word;
}

// HX_SEQ_END as its writer puts it: the length 4, then the state.
std::string EndRecord(int32_t state) {
  std::string bytes(4 + kSeqEndBytes, '\0');
  bytes[0] = static_cast<char>(kSeqEndBytes);
  for (size_t i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((static_cast<uint32_t>(state) >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

std::string SeqCommandText(const SeqCommandPayload& payload) {
  size_t units = 0;
  while (units < kSeqCommandBytes / 2 && (payload[2 * units] | payload[2 * units + 1]) != 0) ++units;
  const std::string utf16(reinterpret_cast<const char*>(payload.data()), 2 * units);
  return platform::ConvertEncoding(utf16, "UTF-16LE", "UTF-8").value_or(std::string{});
}

SeqCommandPayload MakeSeqCommandPayload(const std::string& text) {
  SeqCommandPayload payload{};
  const std::string utf16 = platform::ConvertEncoding(text, "UTF-8", "UTF-16LE").value_or(std::string{});
  std::memcpy(payload.data(), utf16.data(), std::min<size_t>(utf16.size() & ~size_t{1}, kSeqCommandBytes - 2));
  return payload;
}

bool ThrottledRecordWriter::Write(const void* payload, uint32_t size) {
  const uint32_t t = clock_.NowMs();
  if (t - lastWrite_ < 300) clock_.SleepMs(static_cast<int>(lastWrite_ + 300 - t));
  lastWrite_ = t;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (WriteClipboardRecord(format_, payload, size)) return true;
    log_ += logName_ + " " + std::to_string(attempt) + " : " + MakeDateStamp(-3) + "\r\n";
    if (!logFolder_.empty() && FileExists(JoinPath(logFolder_, "App.sln")))
      WriteTextLines(JoinPath(logFolder_, logFileName_), log_, "");
    clock_.SleepMs(300);
  }
  return false;
}

bool WriteSeqEnd(ThrottledRecordWriter& writer, int32_t state) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>((static_cast<uint32_t>(state) >> (8 * i)) & 0xFF);
  return writer.Write(bytes, kSeqEndBytes);
}

std::string TakeSeqCommandIf(bool (*accept)(const std::string&, void*), void* context, bool* held) {
  if (held) *held = false;
  const unsigned format = platform::RegisterClipboardFormat(kSeqCommandFormat);
  if (format == 0 || !platform::IsClipboardFormatAvailable(format)) return {};
  platform::Clipboard clipboard;
  const std::optional<std::string> record = clipboard.GetData(format);
  if (!record || record->size() < 4 + kSeqCommandBytes) return {};
  const uint32_t length = RecordWord(*record, 0);
  if (static_cast<int32_t>(length) < static_cast<int32_t>(kSeqCommandBytes)) return {};
  SeqCommandPayload payload;
  std::memcpy(payload.data(), record->data() + 4, kSeqCommandBytes);
  const std::string text = SeqCommandText(payload);
  if (!text.empty() && accept(text, context)) {
    // The end first: a command withdrawn while an older finish still stood there would let its
    // sender take that finish for its own.
    const unsigned endFormat = platform::RegisterClipboardFormat(kSeqEndFormat);
    // Withdrawn as the sequencer withdraws a command: capacity 1024, an all-zero text.
    std::string cleared(4 + kSeqCommandBytes, '\0');
    cleared[1] = static_cast<char>(kSeqCommandBytes >> 8);
    if (endFormat == 0 || !clipboard.SetData(endFormat, EndRecord(0)) || !clipboard.SetData(format, cleared)) {
      if (held) *held = true;
      return {};
    }
  }
  return text;
}

SeqHandshake ReadSeqHandshake(const SeqCommandPayload& sent) {
  SeqHandshake seen;
  const unsigned command = platform::RegisterClipboardFormat(kSeqCommandFormat);
  const unsigned end = platform::RegisterClipboardFormat(kSeqEndFormat);
  if (command == 0 || end == 0) return seen;
  platform::Clipboard clipboard;
  if (!clipboard.IsOpen()) return seen;
  seen.read = true;
  const std::optional<std::string> waiting = clipboard.GetData(command);
  seen.commandWaiting = waiting && waiting->size() >= 4 + kSeqCommandBytes &&
                        std::memcmp(waiting->data() + 4, sent.data(), kSeqCommandBytes) == 0;
  const std::optional<std::string> state = clipboard.GetData(end);
  if (state && state->size() >= 8 && RecordWord(*state, 0) >= kSeqEndBytes)
    seen.end = static_cast<int32_t>(RecordWord(*state, 4));
  return seen;
}

}  // namespace volmira
