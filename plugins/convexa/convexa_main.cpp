// convexa: raw volumes into kdz at a chosen output size, and kdz back into raw.
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/convexa/convexa_dialog.h"

int main(int argc, char** argv) {
  using namespace volmira::plugin;
  return RunPlugin(argc, argv, [] { return std::make_unique<volmira::convexa::ConvexaDialog>(); },
                   PluginStart{.themeByCtrl = false});
}
