#pragma once
// viewer/data: the open data set and the file formats of volumes and side files.
//
// What lives here: `VolumeDataSet` (the one open data set and its buffers), the kdz codec
// (`KdzCodec`), the zvol container header and its profile.json, the DICOM header walk
// (`DicomInfo`), MetaImage headers, zero-run coded label files (trim, segment, thinning),
// the hemoglobin table and the value levels of a volume; and, from the loading side, the
// data-set loader, side files, view settings, points, trimming and exports.
//
// The codings here open no window. Whatever they have to tell the user, and the message
// pumping of long loops, goes through a `LoadReporter` handed in by the caller, so that the
// viewer, the data browser and the plug-in programs share one implementation.

#include <chrono>
#include <string>

// The caller's side of a long file operation: messages for the user, a message pump, and
// the stop flag of a STOP button.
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
