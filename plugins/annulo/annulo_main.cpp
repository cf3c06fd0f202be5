// annulo: a ring-shaped trimming area around the area the user trimmed in the viewer.
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/annulo/annulo_dialog.h"

int main(int argc, char** argv) {
  using namespace volmira::plugin;
  return RunPlugin(argc, argv, [] { return std::make_unique<volmira::annulo::AnnuloDialog>(); },
                   PluginStart{.waitForButtonRelease = true});
}
