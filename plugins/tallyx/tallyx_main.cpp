/*
 * Hands RunPlugin a factory for the TallyxDialog and returns its result as the exit status.
 */
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/tallyx/tallyx_dialog.h"

int main(int argc, char** argv) {
  return volmira::plugin::RunPlugin(argc, argv, [] { return std::make_unique<TallyxDialog>(); },
                                    volmira::plugin::PluginStart{.themeByCtrl = false});
}
