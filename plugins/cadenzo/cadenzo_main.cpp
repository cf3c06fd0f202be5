// cadenzo: the sequencer, started by the viewer with "<viewer identity>|<data path>".
#include <memory>

#include "plugin_shell/plugin_app.h"
#include "plugins/cadenzo/cadenzo_dialog.h"

int main(int argc, char** argv) {
  return volmira::plugin::RunPlugin(
      argc, argv, [] { return std::make_unique<volmira::cadenzo::CDlg>(); },
      volmira::plugin::PluginStart{.waitForButtonRelease = true});
}
