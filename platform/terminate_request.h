// The desktop's request that a program end: SIGTERM (a logout, kill) and SIGINT (a terminal).
// The signal only marks the request. The program's timer takes it on the user-interface
// thread and closes as the program's close button does, saving what a close saves; then every
// event loop is left, that of a message box or a modal dialog up at the moment too, and a box
// or dialog opened after it returns at once with its Escape answer: the program ends whatever
// it shows.
#pragma once

#include <functional>

namespace platform {

// Installs the handlers of SIGTERM and SIGINT.
void CatchTerminateSignals();
// Marks the request, as the handlers do (any thread, a signal handler too).
void RequestTerminate();
// At a tick of the user-interface thread: when the end was asked for, runs `close`. When that
// closed the program (true), every event loop is left and the answer is true; when it could
// not close yet (a run that must stop first), the request stays for the next tick.
bool EndOnTerminateRequest(const std::function<bool()>& close);
// For tests that run a program's dialog again in the same process after such an end: loops
// started from here on run again.
void ResumeEventLoops();

}  // namespace platform
