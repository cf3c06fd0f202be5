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
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<uint32_t>(static_cast<uint8_t>((*record)[static_cast<size_t>(i)])) << (8 * i);
  if (static_cast<int32_t>(length) < static_cast<int32_t>(kSeqCommandBytes)) return {};
  SeqCommandPayload payload;
  std::memcpy(payload.data(), record->data() + 4, kSeqCommandBytes);
  const std::string text = SeqCommandText(payload);
  if (!text.empty() && accept(text, context)) {
    // Withdrawn as the sequencer withdraws a command: capacity 1024, an all-zero text.
    std::string cleared(4 + kSeqCommandBytes, '\0');
    cleared[1] = static_cast<char>(kSeqCommandBytes >> 8);
    if (!clipboard.SetData(format, cleared)) {
      if (held) *held = true;
      return {};
    }
  }
  return text;
}

}  // namespace volmira
