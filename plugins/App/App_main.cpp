/*
 * Hands the plug-in shell a factory that builds App's density dialog, and its start options.
 */
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/App/app_dialog.h"

int main(int argc, char** argv) {
  return volmira::plugin::RunPlugin(
      argc, argv, [] { return std::make_unique<volmira::app::CDlg>(); },
      volmira::plugin::PluginStart{.waitForButtonRelease = true});
}
