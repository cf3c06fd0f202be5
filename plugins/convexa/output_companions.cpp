/*
 * Takes the companions through two phases. Prepare reads the sources, remembers what stands at the
 * output names and finishes the temporaries; the placing methods then only remove and commit. A
 * caller uses either Place followed by PlaceData, or PlaceDataBeforeCompanions alone. Both work on
 * the list Prepare built, and Undo reverses them from the state remembered there, keeping errno
 * for the caller.
 */
#include "plugins/convexa/output_companions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "controls/paths.h"
#include "platform/files.h"
#include "platform/replace_file.h"

namespace volmira::convexa {
namespace {

OutputStepHook g_stepHook = nullptr;

}  // namespace

// Returns the previous hook so that a caller can restore it; null turns the steps' reports off.
OutputStepHook SetOutputStepHook(OutputStepHook hook) {
  const OutputStepHook previous = g_stepHook;
  g_stepHook = hook;
  return previous;
}

void OutputStep(const char* step) {
  if (g_stepHook) g_stepHook(step);
}

// One companion: its name, what stood there (to put back), and the temporary of its new bytes.
struct OutputCompanions::Companion {
  std::string target;
  enum class Was { Nothing, File, Link } was = Was::Nothing;
  std::string oldBytes;  // of a file; a link's target
  mode_t oldMode = 0644;
  std::unique_ptr<platform::ReplaceFile> file;  // null when the bytes are there already
  // Tells Undo to act on this name. It is also set when the old companion has merely been removed.
  bool placed = false;
};

// Defined here because destroying the list needs the complete Companion type, which the header
// only declares.
OutputCompanions::OutputCompanions() = default;
OutputCompanions::~OutputCompanions() = default;

bool OutputCompanions::Prepare(const std::string& source, const std::string& output,
                               const std::vector<std::string>& exts, const std::string& missingHeader) {
  companions_.clear();
  failed_.clear();
  for (const std::string& ext : exts) {
    const std::string from = GetPathWithoutExt(source) + ext;
    auto c = std::make_unique<Companion>();
    c->target = GetPathWithoutExt(output) + ext;
    struct stat st {};
    std::optional<std::string> bytes;
    // Only ENOENT means that the data set lacks this companion. Another stat failure goes on to
    // the read, and a failed read ends Prepare.
    if (::stat(from.c_str(), &st) != 0 && errno == ENOENT) {
      if (ext != ".mhd" || missingHeader.empty()) continue;  // the data set has none
      bytes = missingHeader;
      st.st_mode = 0644;
    } else {
      bytes = platform::ReadFileBytes(from);
    }
    if (!bytes) {
      if (errno == 0) errno = EIO;
      failed_ = c->target;
      return false;
    }
    struct stat there {};
    // lstat sees a link itself rather than its target, so that Undo can make the link again.
    if (::lstat(c->target.c_str(), &there) == 0) {
      if (S_ISLNK(there.st_mode)) {
        char link[4096];
        const ssize_t n = ::readlink(c->target.c_str(), link, sizeof link);
        c->was = Companion::Was::Link;
        c->oldBytes.assign(link, n > 0 ? size_t(n) : 0);
      } else if (S_ISREG(there.st_mode)) {
        const std::optional<std::string> old = platform::ReadFileBytes(c->target);
        c->was = Companion::Was::File;
        c->oldBytes = old.value_or("");
        c->oldMode = there.st_mode & 0777;
        // Only a regular file is compared. Its entry keeps a null file, which Changes and the
        // placing methods skip; a link gets a temporary even if its target holds the same bytes.
        if (old && *old == *bytes) {
          companions_.push_back(std::move(c));  // holds the new bytes already
          continue;
        }
      }
    }
    // A new file takes the data set's mode, as a copy does; a replaced one keeps its own.
    const int mode = c->was == Companion::Was::File ? platform::ReplaceFile::kKeepMode : int(st.st_mode & 0777);
    c->file = std::make_unique<platform::ReplaceFile>(c->target, mode);
    // The bytes are written out before any companion is placed, so a write that fails here leaves
    // the old companions standing.
    if (!c->file->Open() || !c->file->Write(bytes->data(), bytes->size()) || !c->file->Finish()) {
      failed_ = c->target;
      return false;
    }
    companions_.push_back(std::move(c));
  }
  return true;
}

bool OutputCompanions::Changes() const {
  for (const auto& c : companions_)
    if (c->file) return true;
  return false;
}

bool OutputCompanions::Place() {
  for (const auto& c : companions_) {
    if (!c->file) continue;
    if (!c->file->Commit()) {
      const int error = errno;
      failed_ = c->target;
      Undo();
      errno = error;
      return false;
    }
    // Set only after the commit, so that Undo touches just the companions that went into place.
    c->placed = true;
    OutputStep(GetPathExtLower(c->target) == "mhd" ? "header" : "settings");
  }
  return true;
}

bool OutputCompanions::PlaceData(platform::ReplaceFile& data) {
  if (!data.Commit()) {
    Undo();  // the header goes with the volume it describes
    return false;
  }
  OutputStep("data");
  return true;
}

bool OutputCompanions::PlaceDataBeforeCompanions(platform::ReplaceFile& data, const std::string& dataPath) {
  const auto fail = [&](const std::string& path) {
    const int error = errno;
    failed_ = path;
    Undo();
    errno = error;
    return false;
  };
  // Removes only companions that change and had something at their name. With a changed header and
  // equal settings the steps are "old header removed", "data", "header".
  for (const auto& c : companions_) {
    if (!c->file || c->was == Companion::Was::Nothing) continue;
    if (::unlink(c->target.c_str()) != 0 && errno != ENOENT) return fail(c->target);
    c->placed = true;  // gone: Undo puts the old one back
    OutputStep(GetPathExtLower(c->target) == "mhd" ? "old header removed" : "old settings removed");
  }
  if (!data.Commit()) return fail(dataPath);
  OutputStep("data");
  for (const auto& c : companions_) {
    if (!c->file) continue;
    // The new data are in place: an old companion put back would stand beside them.
    if (!c->file->Commit()) {
      // The remaining temporaries are dropped and the companions already placed stay. Undo must
      // not follow this failure: placed is still set and would bring the old ones back beside the
      // new data.
      const int error = errno;
      failed_ = c->target;
      for (const auto& rest : companions_)
        if (rest->file) rest->file->Abandon();
      errno = error;
      return false;
    }
    c->placed = true;
    OutputStep(GetPathExtLower(c->target) == "mhd" ? "header" : "settings");
  }
  return true;
}

// Drops the temporaries and restores each placed name by what stood there. Clearing placed makes a
// second call leave the names alone, and errno is kept so that the caller still sees the original
// failure.
void OutputCompanions::Undo() {
  const int error = errno;
  for (const auto& c : companions_) {
    if (c->file) c->file->Abandon();
    if (!c->placed) continue;
    c->placed = false;
    switch (c->was) {
      case Companion::Was::Nothing:
        ::unlink(c->target.c_str());
        break;
      case Companion::Was::Link:
        ::unlink(c->target.c_str());
        (void)::symlink(c->oldBytes.c_str(), c->target.c_str());
        break;
      case Companion::Was::File: {
        platform::ReplaceFile back(c->target, int(c->oldMode));
        if (back.Open() && back.Write(c->oldBytes.data(), c->oldBytes.size())) back.Commit();
        break;
      }
    }
  }
  errno = error;
}

}  // namespace volmira::convexa
