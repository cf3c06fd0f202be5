// Another program of the session for the clipboard and window finder tests.
//   text <utf8>                          SetClipboardText
//   nultext <utf8> <n>                   the text with n nulls after it, as a Windows-style
//                                        sender stores it
//   record <format> <payload>            WriteClipboardRecord
//   raw <format> <length word> <payload> a record whose length word says what it likes
//   window <title> <quit file>           a visible top-level window until the quit file exists
//   hold <quit file>                     the clipboard held open until the quit file exists
//                                        (<quit file>.ready once it is held)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/clipboard_text.h"
#include "platform/clipboard.h"
#include "platform/window_registry.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "text" && argc == 3) return volmira::SetClipboardText(argv[2]) ? 0 : 1;
  if (command == "nultext" && argc == 4) {
    platform::Clipboard clipboard;
    return clipboard.Empty() &&
                   clipboard.SetText(argv[2] + std::string(size_t(std::atoi(argv[3])), '\0'))
               ? 0
               : 1;
  }
  if (command == "record" && argc == 4) {
    std::string payload = argv[3];
    return volmira::WriteClipboardRecord(argv[2], payload.data(),
                                         static_cast<uint32_t>(payload.size()))
               ? 0
               : 1;
  }
  if (command == "raw" && argc == 5) {
    uint32_t word = static_cast<uint32_t>(std::strtoll(argv[3], nullptr, 10));
    std::string record(4, '\0');
    for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<char>(word >> (8 * i));
    record += argv[4];
    platform::Clipboard clipboard;
    return clipboard.SetData(platform::RegisterClipboardFormat(argv[2]), record) ? 0 : 1;
  }
  if (command == "hold" && argc == 3) {
    platform::Clipboard clipboard;
    if (!clipboard.IsOpen()) return 1;
    if (std::FILE* ready = std::fopen((std::string(argv[2]) + ".ready").c_str(), "w")) std::fclose(ready);
    for (int i = 0; i < 30000 && access(argv[2], F_OK) != 0; ++i) usleep(1000);
    return 0;
  }
  if (command == "window" && argc == 4) {
    platform::PublishTopLevelWindow(1, argv[2]);
    if (std::FILE* ready = std::fopen((std::string(argv[3]) + ".ready").c_str(), "w"))
      std::fclose(ready);
    for (int i = 0; i < 30000 && access(argv[3], F_OK) != 0; ++i) usleep(1000);
    return 0;
  }
  return 2;
}
