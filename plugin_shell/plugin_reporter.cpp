/*
 * Ties the reports of long file operations to the state of the process: LanguageJa and StopFlag
 * are read afresh at each call, and Reporter() builds its one object on first use.
 */
#include "plugin_shell/plugin_reporter.h"

#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/process_values.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {

void PluginReporter::ShowMessage(const std::string& japanese, const std::string& english) {
  volmira::ShowMessage(LanguageJa ? japanese : english);
}

void PluginReporter::Pump() { PumpMessages(); }

bool PluginReporter::StopRequested() { return StopFlag.load() != 0; }

PluginReporter& Reporter() {
  static PluginReporter reporter;
  return reporter;
}

}  // namespace volmira::plugin
