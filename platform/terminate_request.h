// The desktop's request that a program end: SIGTERM (a logout, kill) and SIGINT (a terminal).
// The signal only marks the request. The program's timer takes it on the user-interface
// thread and closes as the program's close button does, saving what a close saves; then every
// event loop is left, that of a message box or a modal dialog up at the moment too.
// From the moment the close starts, the program is ending: nobody is there to answer, so a
// message box shows nothing and answers with its saving choice (Yes, OK), its text going to
// standard error; a box that tells of a failure marks the end as not whole, and the exit
// status says so. A dialog or chooser opened then returns at once as if cancelled.
// A message box up when the end is asked for answers as Escape would, once the close has
// started but cannot end yet (a run under the box must stop first), or when no tick takes
// the request (a box raised inside a pump, or before the timer runs): the code under it then
// unwinds and the close runs at the next tick.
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
// True from the first close on a request until the program ends.
bool Ending();
// True from the request on: the next tick has still to take it, or the program is ending.
bool EndAsked();
// Something the ending program could not save (said on standard error by whoever knew).
void NoteNotSavedAtEnd();
// The program's exit status: 0, or kNotSavedAtEnd when something could not be saved while it
// ended on a request.
inline constexpr int kNotSavedAtEnd = 1;
int ExitStatus();
// For tests that run a program's dialog again in the same process after such an end: loops
// started from here on run again, and the program is no longer ending.
void ResumeEventLoops();

}  // namespace platform
