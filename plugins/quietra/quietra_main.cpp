// quietra: median filtering of the viewer's data set into a new raw or kdz volume.
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/quietra/quietra_dialog.h"

int main(int argc, char** argv) {
  using namespace volmira::plugin;
  return RunPlugin(argc, argv, [] { return std::make_unique<volmira::quietra::QuietraDialog>(); },
                   PluginStart{});
}
