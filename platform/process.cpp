/*
 * Starts child programs with posix_spawn, waits for them and collects their results. Both
 * StartProcess and RunAndRead go through Spawn, which resolves the program with FindProgram and
 * applies the file actions its caller prepared, such as an error file or a pipe. The process id
 * that comes back has to be reaped once, by WaitProcess, by WaitProcessFor or by the thread
 * StartDetachedProcess leaves behind.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// A list passed in `actions` stays the caller's to destroy; with null, a local one is made and
// destroyed here.
std::optional<int> Spawn(const std::vector<std::string>& argv, const std::string& workingFolder,
                         posix_spawn_file_actions_t* actions) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  std::string program = FindProgram(argv[0]);
  if (program.empty()) return std::nullopt;
  std::vector<char*> args;
  // The pointers borrow the strings of `argv`, which outlive the call. argv[0] reaches the child
  // as the caller wrote it, not as the resolved path.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t local;
  if (!actions) {
    posix_spawn_file_actions_init(&local);
    actions = &local;
  }
  // Actions run in the order they were added, so StartProcess's error file, if relative, is opened
  // in the caller's folder before this change of folder.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(actions, workingFolder.c_str());
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), actions, nullptr, args.data(), environ);
  if (actions == &local) posix_spawn_file_actions_destroy(&local);
  if (error != 0) return std::nullopt;
  return pid;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos)
    return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // An empty entry means the current folder. The <= lets a trailing colon count as one: for
  // "/bin:" the second round starts at 5, the string's size, and tries "./" plus the name.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::optional<int> StartProcess(const std::vector<std::string>& argv,
                                const std::string& workingFolder, const std::string& errorFile) {
  if (errorFile.empty()) return Spawn(argv, workingFolder, nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_NOFOLLOW makes the open fail on a symbolic link in the file's place, and the start fails
  // with it.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  std::optional<int> pid = Spawn(argv, workingFolder, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool StartDetachedProcess(const std::vector<std::string>& argv, const std::string& workingFolder) {
  std::optional<int> pid = StartProcess(argv, workingFolder);
  if (!pid) return false;
  std::thread([p = *pid] { WaitProcess(p); }).detach();
  return true;
}

int WaitProcess(int pid) {
  int status = 0;
  // A wait interrupted by a signal handler is taken up again; other errors, such as a child
  // already reaped, give -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WaitProcessFor(int pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A process descriptor wakes the wait the moment the child ends; polling is the fallback of
  // kernels without one.
  if (const int fd = int(syscall(SYS_pidfd_open, pid, 0)); fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // The time left is worked out anew after an interruption and held at 0 or more, since a
      // negative timeout would make poll wait without limit.
      ready = poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
      if (ready >= 0 || errno != EINTR) break;
    }
    close(fd);
    if (ready > 0) return WaitProcess(pid);
    if (ready == 0) {
      kill(pid, SIGKILL);
      WaitProcess(pid);
      return kProcessTimedOut;
    }
  }
  // Reached without a process descriptor or when poll failed.
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  WaitProcess(pid);
  return kProcessTimedOut;
}

std::optional<std::string> RunAndRead(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output loses the close-on-exec flag, so it survives in the child while
  // both original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::optional<int> pid = Spawn(argv, {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // Our write end must go before reading, or the loop below would never see the end of the output.
  // If nothing was started, the read ends at once.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Waited for after the reading: a child filling the pipe would otherwise block while we wait for
  // its end.
  if (!pid || WaitProcess(*pid) != 0) return std::nullopt;
  return out;
}

bool OpenWithDesktop(const std::string& path) {
  if (path.empty()) return false;
  // A name beginning with "-" would be read as an option of the handler.
  return StartDetachedProcess({"xdg-open", path.front() == '-' ? "./" + path : path});
}

}  // namespace platform
