// For tests that run the built programs as processes of their own: start one with extra
// environment, wait for a condition, end it as the desktop would, read a file it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/wait_until.h"

extern char** environ;

namespace volmira::testing {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks `done` every 20 ms until it answers true or `ms` have passed (wait_until.h).
inline bool WaitForMs(const std::function<bool()>& done, int ms) { return WaitUntil(done, ms); }

// A private folder of the running test under the temporary folder: the prefix, the test's
// suite and name (letters and digits kept, the rest "_") and this process's id.
inline std::filesystem::path TestFolder(const std::string& prefix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name();
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return std::filesystem::temp_directory_path() / (prefix + name + "_" + std::to_string(getpid()));
}

inline bool WaitFor(const std::function<bool()>& done, int seconds) {
  return WaitForMs(done, 1000 * seconds);
}

// Starts argv with the current environment plus `extra` ("NAME=value", replacing the entry
// of that name), in `folder` when one is named; its standard output and error are appended to
// `output` when one is named. -1 when it did not start.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                   const std::filesystem::path& output = {}, const std::filesystem::path& folder = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra)
      replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for the process to end by itself; its exit status, or -1 (killed after `seconds`).
inline int WaitForExit(pid_t pid, int seconds) {
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the process however long it takes: its exit status, or -1 when a signal ended it.
inline int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A long run of a real program met at a known point without making it long: the process held
// still (SIGSTOP; the X server queues what is sent to its windows meanwhile) and let go again.
// Holding a held process again is harmless; its end is left to the test's own waits.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');  // the state follows the name, which may hold blanks
  return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}
inline bool Hold(pid_t pid) {
  return kill(pid, SIGSTOP) == 0 && WaitUntil([pid] { return ProcessState(pid) == 'T'; }, kStateDeadlineMs, {}, 1);
}
inline bool Release(pid_t pid) { return kill(pid, SIGCONT) == 0; }

// The process held, then let go `sliceMs` at a time, held again after each, until `done`
// (asked while it is held) answers true; false after `ms` or when it is gone. It is held when
// this returns true, so that the state `done` saw is still the state when the test acts on it.
inline bool RunHeldUntil(pid_t pid, const std::function<bool()>& done, int sliceMs = 20,
                         int ms = kStateDeadlineMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (!Hold(pid)) return false;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end || !Release(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
    if (!Hold(pid)) return false;
  }
  return true;
}

// Ends the process with SIGTERM (the desktop's request to close); its exit status, or -1.
inline int EndAndWait(pid_t pid, int seconds) {
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);  // one that a test held takes it too
  return WaitForExit(pid, seconds);
}

}  // namespace volmira::testing
