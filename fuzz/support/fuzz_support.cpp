/*
 * Everything here hangs on one temporary folder per process: subfolders, input files, the quiet
 * host's settings folder and the small sample volume. The first call that needs the folder also
 * points the session store into it, installs the message box responder and registers the removal
 * at exit, so code that shows boxes or uses the clipboard should run after that call. File writers
 * report failure by returning false, while a failed mkdtemp or sample set aborts the process.
 */
#include "fuzz/support/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/session_store.h"
#include "tools/sample_data.h"

namespace fs = std::filesystem;

namespace volmira::fuzz {

namespace {

std::string* folder = nullptr;

void RemoveWorkFolder() {
  if (!folder) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing inside an exit handler.
  fs::remove_all(*folder, ec);
}

}  // namespace

const std::string& WorkFolder() {
  if (!folder) {
    std::string pattern = (fs::temp_directory_path() / "volmira-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real folder name.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Kept on the heap and not freed, because RemoveWorkFolder still reads it at exit.
    folder = new std::string(pattern);
    // Clipboard records and windows of this process only.
    fs::create_directories(*folder + "/session");
    fs::permissions(*folder + "/session", fs::perms::owner_all, fs::perm_options::replace);
    setenv("VOLMIRA_SESSION_DIR", (*folder + "/session").c_str(), 1);
    platform::ResetSessionFolder();
    // Every message box answers at once, as a user pressing its first button.
    platform::SetMessageBoxResponder(
        [](const std::string& text, const std::string&, unsigned) {
          if (Verbose()) std::fprintf(stderr, "message box: %s\n", text.c_str());
          return platform::kIdOk;
        });
    std::atexit(RemoveWorkFolder);
  }
  return *folder;
}

std::string WorkSubfolder(const std::string& name) {
  const std::string path = WorkFolder() + "/" + name;
  std::error_code ec;
  fs::create_directories(path, ec);
  return path;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  // An empty input still leaves an empty file, since fopen has already truncated it, and fwrite
  // never sees a possibly null pointer.
  return size == 0 || std::fwrite(data, 1, size, f.get()) == size;
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  return WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool WritePadded(const std::string& path, const uint8_t* data, size_t size, size_t minimum) {
  if (!WriteBytes(path, data, size)) return false;
  // Longer inputs stay whole: with a minimum of 100, 40 bytes grow to 100 and 250 stay 250.
  if (size >= minimum) return true;
  std::error_code ec;
  fs::resize_file(path, minimum, ec);
  return !ec;
}

std::string_view Text(const uint8_t* data, size_t size, size_t limit) {
  return std::string_view(reinterpret_cast<const char*>(data), size < limit ? size : limit);
}

bool Verbose() {
  static const bool verbose = std::getenv("VOLMIRA_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

void QuietLoadHost::ShowMessage(const std::string&, const std::string& english) {
  if (Verbose()) std::fprintf(stderr, "message: %s\n", english.c_str());
}

std::string QuietLoadHost::DataFolder() const { return WorkSubfolder("settings"); }

std::string SmallDataSet(const std::string& name) {
  const std::string at = WorkFolder() + "/" + name;
  const std::string path = at + "/scan_797.raw";
  if (fs::exists(path)) return path;
  fs::create_directories(at);
  sample_data::Options o;
  o.width = kSmallWidth, o.height = kSmallHeight, o.depth = kSmallDepth;
  o.writeAcquisition = false;
  std::string error;
  if (!sample_data::WriteSampleData(at, o, &error)) {
    std::fprintf(stderr, "cannot write the small data set: %s\n", error.c_str());
    std::abort();
  }
  return path;
}

}  // namespace volmira::fuzz
