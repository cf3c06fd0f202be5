// The canary of the test run's temporary folder. Before the first test, `plant` lays a tree
// beside the folders the tests make for themselves ($TMPDIR, /tmp when unset): data sets whose
// headers lack the sound speed (a data browser that reaches them completes the header and
// leaves a .mhd_bak), a FIFO named as a header (a reader that opens it waits for ever), and more
// folders of data sets than the browser's search takes (its message box would wait for an
// answer). After the last test, `check` finds the tree as it was planted: nothing written,
// renamed, added or removed, nothing read where the file system keeps read times, and nobody
// waiting on the FIFO. Each difference is one line of the failure; the tree is removed then.
//   temp_canary plant <state file>
//   temp_canary check <state file>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files_testing.h"

namespace fs = std::filesystem;

namespace {

using platform::TempBase;

// One past the data browser's folder limit (viewer/browser/data_search.h).
constexpr int kManyFolders = 4097;

struct Entry {
  unsigned mode = 0;
  long long size = 0, inode = 0;
  long long mtime = 0, ctime = 0, atime = 0;  // nanoseconds
};

long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool Stat(const std::string& path, Entry* e) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  e->mode = st.st_mode;
  e->size = st.st_size;
  e->inode = static_cast<long long>(st.st_ino);
  e->mtime = Ns(st.st_mtim);
  e->ctime = Ns(st.st_ctim);
  e->atime = Ns(st.st_atim);
  return true;
}

// Every path below root (root itself included), found by reading the folders.
void List(const std::string& root, std::vector<std::string>& out) {
  out.push_back(root);
  DIR* dir = opendir(root.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* d = readdir(dir))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
  closedir(dir);
  for (const std::string& n : names) {
    const std::string path = root + "/" + n;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      List(path, out);
    else
      out.push_back(path);
  }
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// A small volume and its header as another program of the machine writes them: no
// qimSonicSpeed, so that a browser listing it would complete the header.
bool WriteDataSet(const std::string& folder, const std::string& base) {
  const std::string header = "ObjectType = Image\r\nNDims = 3\r\nDimSize = 8 8 4\r\n"
                             "ElementType = MET_USHORT\r\nElementSpacing = 0.1 0.1 0.1\r\n"
                             "ElementDataFile = " + base + ".raw\r\n";
  return Write(folder + "/" + base + ".raw", std::string(8 * 8 * 4 * 2, '\x01')) &&
         Write(folder + "/" + base + ".mhd", header);
}

// Whether reading a file moves its read time here (not on a file system mounted noatime).
bool ReadsAreSeen(const std::string& folder) {
  const std::string probe = folder + "/probe";
  if (!Write(probe, "probe")) return false;
  const timespec old[2] = {{978307200, 0}, {1577836800, 0}};  // read 2001, written 2020
  utimensat(AT_FDCWD, probe.c_str(), old, 0);
  Entry before, after;
  Stat(probe, &before);
  { std::ifstream in(probe); std::string s; in >> s; }
  Stat(probe, &after);
  unlink(probe.c_str());
  return after.atime != before.atime;
}

int Plant(const std::string& stateFile) {
  std::string pattern = TempBase() + "/volmira-canary-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "temp_canary: cannot make a folder in %s: %s\n", TempBase().c_str(), std::strerror(errno));
    return 1;
  }
  const std::string root = fs::canonical(pattern).string();
  chmod(root.c_str(), 0755);
  const bool reads = ReadsAreSeen(root);
  const std::string recon = root + "/study(20240105093000)scan(20240105094512)/recon(20240105101530.123_1540.0_3_2.00_12.00)";
  std::error_code ec;
  fs::create_directories(recon, ec);
  bool ok = !ec && WriteDataSet(root, "volume_797") && WriteDataSet(recon, "volume_756") &&
            WriteDataSet(recon, "volume_797") && Write(root + "/fifo_797.raw", std::string(512, '\0')) &&
            mkfifo((root + "/fifo_797.mhd").c_str(), 0600) == 0;
  for (int i = 0; ok && i < kManyFolders; ++i) {
    const std::string folder = root + "/many/" + std::to_string(10000 + i);
    ok = fs::create_directories(folder, ec) && Write(folder + "/scan.zvol", "");
  }
  if (!ok) {
    std::fprintf(stderr, "temp_canary: cannot plant the tree in %s\n", root.c_str());
    fs::remove_all(root, ec);
    return 1;
  }
  std::vector<std::string> paths;
  List(root, paths);
  // Times of long ago, read times older still: a read of anything after this moves its read time.
  const timespec old[2] = {{978307200, 0}, {1577836800, 0}};
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) utimensat(AT_FDCWD, it->c_str(), old, AT_SYMLINK_NOFOLLOW);
  std::ofstream state(stateFile, std::ios::trunc);
  state << root << '\n' << (reads ? 1 : 0) << '\n';
  for (const std::string& p : paths) {
    Entry e;
    Stat(p, &e);
    state << e.mode << ' ' << e.size << ' ' << e.inode << ' ' << e.mtime << ' ' << e.ctime << ' ' << e.atime << ' '
          << p << '\n';
  }
  if (!state) {
    std::fprintf(stderr, "temp_canary: cannot write %s\n", stateFile.c_str());
    return 1;
  }
  std::printf("canary planted in %s (%zu entries; reads %s)\n", root.c_str(), paths.size(),
              reads ? "seen" : "not seen on this file system");
  return 0;
}

int Check(const std::string& stateFile) {
  std::ifstream state(stateFile);
  std::string root, line;
  int reads = 0;
  if (!std::getline(state, root) || !(state >> reads)) {
    std::fprintf(stderr, "temp_canary: no canary was planted (%s)\n", stateFile.c_str());
    return 1;
  }
  std::getline(state, line);
  std::map<std::string, Entry> planted;
  std::vector<std::string> order;
  while (std::getline(state, line)) {
    std::istringstream in(line);
    Entry e;
    in >> e.mode >> e.size >> e.inode >> e.mtime >> e.ctime >> e.atime;
    std::string path;
    in.get();
    std::getline(in, path);
    planted[path] = e;
    order.push_back(path);
  }
  std::vector<std::string> faults;
  // Stat first: reading the folders below moves their read times.
  for (const std::string& p : order) {
    const Entry& was = planted[p];
    Entry now;
    if (!Stat(p, &now))
      faults.push_back("removed: " + p);
    else if (now.mode != was.mode || now.inode != was.inode)
      faults.push_back("replaced: " + p);
    else if (now.size != was.size || now.mtime != was.mtime || now.ctime != was.ctime)
      faults.push_back("written: " + p);
    else if (reads && now.atime != was.atime)
      faults.push_back(S_ISDIR(now.mode) ? "listed: " + p : "read: " + p);
  }
  // A reader still waiting on the FIFO lets a writer open it without waiting; the opening also
  // lets that reader go (it reads the end of the file).
  const std::string fifo = root + "/fifo_797.mhd";
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    faults.push_back("a process waits on the FIFO " + fifo);
    close(fd);
  }
  std::vector<std::string> now;
  List(root, now);
  for (const std::string& p : now)
    if (!planted.count(p)) faults.push_back("added: " + p);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::remove(stateFile.c_str());
  // What was changed first, then what was only read, then the folders only listed.
  auto rank = [](const std::string& f) { return f.rfind("listed: ", 0) == 0 ? 2 : f.rfind("read: ", 0) == 0 ? 1 : 0; };
  std::stable_sort(faults.begin(), faults.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  if (faults.empty()) {
    std::printf("canary in %s as planted (%zu entries)\n", root.c_str(), order.size());
    return 0;
  }
  std::fprintf(stderr,
               "Something of the test run reached the canary beside the tests' own folders (%zu faults):\n",
               faults.size());
  constexpr size_t kShown = 40;
  for (size_t i = 0; i < faults.size() && i < kShown; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
  if (faults.size() > kShown) std::fprintf(stderr, "  ... and %zu more\n", faults.size() - kShown);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "plant") == 0) return Plant(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return Check(argv[2]);
  std::fprintf(stderr, "usage: temp_canary plant|check <state file>\n");
  return 2;
}
