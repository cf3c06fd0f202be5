// Helper process for the session store's tests: acts as another program of the session.
//   text <utf8>                      empty the clipboard and set the text
//   record <format name> <payload>   put a byte record under a registered format
//   window <title> <quit file> [abandon]
//                                    publish a window, wait for the quit file, then exit
//                                    (with "abandon" without withdrawing, as after a crash)
//   hold <ms> <ready file>           keep the clipboard open that long
//   renaming <quit file>             publish a window and rename it over and over until the
//                                    quit file exists
//   busy <index> <quit file>         another client of the store: open it, put a record of its
//                                    own, read its neighbour's, hold it a few milliseconds,
//                                    let go a moment, over and over until the quit file exists
//                                    ("<quit file>.<index>.ready" once it has held it)
//   ini <file> <section> <prefix> <count>
//                                    write keys <prefix>0.. with their index as value
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clipboard.h"
#include "platform/profile.h"
#include "platform/window_registry.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string command = argv[1];
  if (command == "text" && argc == 3) {
    platform::Clipboard clipboard;
    return clipboard.IsOpen() && clipboard.Empty() && clipboard.SetText(argv[2]) ? 0 : 1;
  }
  if (command == "record" && argc == 4) {
    unsigned format = platform::RegisterClipboardFormat(argv[2]);
    platform::Clipboard clipboard;
    return clipboard.IsOpen() && clipboard.SetData(format, argv[3]) ? 0 : 1;
  }
  if (command == "window" && (argc == 4 || argc == 5)) {
    platform::PublishTopLevelWindow(0x51, argv[2]);
    std::FILE* ready = std::fopen((std::string(argv[3]) + ".ready").c_str(), "w");
    if (ready) std::fclose(ready);
    for (int i = 0; i < 30000 && access(argv[3], F_OK) != 0; ++i) usleep(1000);
    if (argc == 5) _exit(0);
    return 0;
  }
  // Holds the clipboard until the file argv[2] appears (the test has looked at the held state),
  // ten minutes at most.
  if (command == "hold" && argc == 4) {
    platform::Clipboard clipboard;
    if (!clipboard.IsOpen()) return 1;
    if (std::FILE* ready = std::fopen(argv[3], "w")) std::fclose(ready);
    for (int i = 0; i < 600000 && access(argv[2], F_OK) != 0; ++i) usleep(1000);
    return 0;
  }
  if (command == "renaming" && argc == 3) {
    platform::PublishTopLevelWindow(0x52, "sorvel A");
    std::FILE* ready = std::fopen((std::string(argv[2]) + ".ready").c_str(), "w");
    if (ready) std::fclose(ready);
    for (int i = 0; i < 100000 && access(argv[2], F_OK) != 0; ++i)
      platform::PublishTopLevelWindow(0x52, i % 2 ? "sorvel A" : "sorvel B");
    return 0;
  }
  if (command == "busy" && argc == 4) {
    const std::string index = argv[2], quit = argv[3];
    const unsigned mine = platform::RegisterClipboardFormat("Busy" + index);
    const unsigned other = platform::RegisterClipboardFormat("Busy" + std::to_string(std::atoi(argv[2]) + 1));
    const std::string payload(64, 'b');
    unsigned seed = static_cast<unsigned>(getpid());
    bool ready = false;
    while (access(quit.c_str(), F_OK) != 0) {
      {
        platform::Clipboard clipboard;
        if (clipboard.IsOpen()) {
          clipboard.SetData(mine, payload);
          (void)clipboard.GetData(other);
          usleep(useconds_t(rand_r(&seed) % 5000));
          if (!ready) {
            if (std::FILE* f = std::fopen((quit + "." + index + ".ready").c_str(), "w")) std::fclose(f);
            ready = true;
          }
        }
      }
      usleep(useconds_t(rand_r(&seed) % 2000));
    }
    return 0;
  }
  if (command == "ini" && argc == 6) {
    int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i)
      if (!platform::WritePrivateProfileString(argv[3], argv[4] + std::to_string(i),
                                               std::to_string(i), argv[2]))
        return 1;
    return 0;
  }
  return 2;
}
