#pragma once
// The caller's side of the long file operations of viewer/data: messages for the user, the
// message pump and the stop flag. The codings here open no window; whatever they have to tell
// the user goes through a `LoadReporter` handed in by the caller, so that the viewer, the data
// browser and the plug-in programs share one implementation.

#include <string>

class LoadReporter {
 public:
  virtual ~LoadReporter() = default;

  // A message for the user (a message box in the viewer). Where a message exists in one
  // language only, both texts are the same.
  virtual void ShowMessage(const std::string& japanese, const std::string& english) = 0;
  // Lets the user interface breathe between steps; called as often as the loop likes, it
  // keeps the process's pump rhythm itself.
  virtual void Pump() {}
  // True when the user asked to end the work early.
  virtual bool StopRequested() { return false; }
  // How far a whole-volume loop has come, 0 to 100 (a progress bar in the plug-ins).
  virtual void Progress(int /*percent*/) {}

  // The long loops' call between steps. The rhythm (20 ms, process-wide, on a monotonic
  // clock) is the reporter's Pump's own, volmira::PumpMessages in the viewer: a second clock
  // here would only delay a pump that is due.
  void PumpIfDue() { Pump(); }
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
