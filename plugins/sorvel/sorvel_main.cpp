/*
 * Hands the plugin shell a factory for sorvel's dialog and exits with the shell's result.
 */
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/sorvel/sorvel_dialog.h"

int main(int argc, char** argv) {
  return volmira::plugin::RunPlugin(
      argc, argv, [] { return std::make_unique<volmira::sorvel::CDlg>(); },
      volmira::plugin::PluginStart{.waitForButtonRelease = true});
}
