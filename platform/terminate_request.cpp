#include "platform/terminate_request.h"

#include <QCoreApplication>
#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from a signal handler

void OnTerminateSignal(int) { requested = true; }

}  // namespace

void CatchTerminateSignals() {
  std::signal(SIGTERM, OnTerminateSignal);
  std::signal(SIGINT, OnTerminateSignal);
}

void RequestTerminate() { requested = true; }

bool EndOnTerminateRequest(const std::function<bool()>& close) {
  if (!requested.exchange(false)) return false;
  if (!close()) {
    requested = true;
    return false;
  }
  // Every running loop is told to return, and Qt keeps the quit for any loop started later.
  QCoreApplication::exit(0);
  return true;
}

void ResumeEventLoops() {
  // The application's own loop starts without the quit and leaves it cleared.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  QCoreApplication::exec();
}

}  // namespace platform
