#pragma once
// The caller's side of the long file operations of viewer/data: messages for the user, the
// message pump and the stop flag. The codings here open no window; whatever they have to tell
// the user goes through a `LoadReporter` handed in by the caller, so that the viewer, the data
// browser and the plug-in programs share one implementation.

#include <chrono>
#include <string>

class LoadReporter {
 public:
  virtual ~LoadReporter() = default;

  // A message for the user (a message box in the viewer). Where a message exists in one
  // language only, both texts are the same.
  virtual void ShowMessage(const std::string& japanese, const std::string& english) = 0;
  // Runs one round of queued user-interface events.
  virtual void Pump() {}
  // True when the user asked to end the work early.
  virtual bool StopRequested() { return false; }

  // Pumps when more than 19 ms have passed since the last pump through this reporter,
  // the rhythm of every long loop of the system.
  void PumpIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ > std::chrono::milliseconds(19)) {
      lastPump_ = now;
      Pump();
    }
  }

 private:
  std::chrono::steady_clock::time_point lastPump_{};
};

// Shows nothing and never stops: for callers that only want the error texts.
class SilentReporter : public LoadReporter {
 public:
  void ShowMessage(const std::string&, const std::string&) override {}
};

// Keeps the last message: for tests and for callers that show it themselves.
class RecordingReporter : public LoadReporter {
 public:
  void ShowMessage(const std::string& japanese, const std::string& english) override {
    lastJapanese = japanese;
    lastEnglish = english;
    ++messageCount;
  }
  std::string lastJapanese;
  std::string lastEnglish;
  int messageCount = 0;
};
