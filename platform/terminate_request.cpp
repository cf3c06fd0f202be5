#include "platform/terminate_request.h"

#include <QCoreApplication>
#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from a signal handler
std::atomic<bool> ending{false};
std::atomic<bool> notSaved{false};

void OnTerminateSignal(int) { requested = true; }

}  // namespace

void CatchTerminateSignals() {
  std::signal(SIGTERM, OnTerminateSignal);
  std::signal(SIGINT, OnTerminateSignal);
}

void RequestTerminate() { requested = true; }

bool EndOnTerminateRequest(const std::function<bool()>& close) {
  if (!requested.exchange(false)) return false;
  // Before the close: what it would ask is answered without waiting for anybody.
  ending = true;
  if (!close()) {
    requested = true;
    return false;
  }
  // Every running loop is told to return, and Qt keeps the quit for any loop started later.
  QCoreApplication::exit(ExitStatus());
  return true;
}

bool Ending() { return ending; }

bool EndAsked() { return requested || ending; }

void NoteNotSavedAtEnd() { notSaved = true; }

int ExitStatus() { return notSaved ? kNotSavedAtEnd : 0; }

void ResumeEventLoops() {
  ending = false;
  notSaved = false;
  // The application's own loop starts without the quit and leaves it cleared.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  QCoreApplication::exec();
}

}  // namespace platform
