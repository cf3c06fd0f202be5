// The plug-ins' LoadReporter: what the long file operations of viewer/data have to tell the
// user goes into a message box in the program's language, their pumps go to the process's
// one pump rhythm, and their stop question reads the STOP flag.
#pragma once

#include "viewer/data/load_reporter.h"

namespace volmira::plugin {

class PluginReporter : public LoadReporter {
 public:
  void ShowMessage(const std::string& japanese, const std::string& english) override;
  void Pump() override;
  bool StopRequested() override;
};

// The one reporter of the process.
PluginReporter& Reporter();

}  // namespace volmira::plugin
