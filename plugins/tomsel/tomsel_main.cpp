/*
 * Hands the plugin shell a factory for the dialog and returns the shell's result as exit code.
 */
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/tomsel/tomsel_dialog.h"

int main(int argc, char** argv) {
  return volmira::plugin::RunPlugin(
      argc, argv, [] { return std::make_unique<volmira::tomsel::CDlg>(); },
      volmira::plugin::PluginStart{.themeByCtrl = false, .waitForButtonRelease = true, .restoreCursor = true});
}
