// Starting programs: always from an argument vector (posix_spawn), never through a shell, so
// no text from outside can change what runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// argv[0] is the program: a path when it holds "/", else looked up on PATH. The child's
// standard streams are the caller's, except that its standard error goes to the file
// `errorFile` (made or emptied) when one is named. Returns the process id, or nothing when the
// program could not be started (missing, not executable, the error file not writable).
std::optional<int> StartProcess(const std::vector<std::string>& argv,
                                const std::string& workingFolder = {},
                                const std::string& errorFile = {});
// As StartProcess; the child is reaped by the layer when it ends (no zombie remains).
bool StartDetachedProcess(const std::vector<std::string>& argv,
                          const std::string& workingFolder = {});
// Waits for a child of StartProcess; its exit status, or -1 when it died by a signal.
int WaitProcess(int pid);

// A wait with a time limit, for outside tools that may hang: waits at most `timeoutMs` for a
// child of StartProcess; one still running then is killed and reaped. Its exit status, -1
// when it died by a signal, kProcessTimedOut when it was killed for its time.
inline constexpr int kProcessTimedOut = -2;
int WaitProcessFor(int pid, int timeoutMs);
// Runs a program to its end and returns its standard output (nothing when it did not start
// or failed).
std::optional<std::string> RunAndRead(const std::vector<std::string>& argv);

// The full path of a program on PATH (or the path itself when it holds "/" and is an
// executable file); empty when there is none.
std::string FindProgram(const std::string& name);

// Opens a file or folder with the desktop's handler (xdg-open).
bool OpenWithDesktop(const std::string& path);

}  // namespace platform
