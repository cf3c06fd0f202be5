// An HX_LINK record (its 96 bytes) as a viewer whose link lamp is on takes it from another
// viewer: received on the main dialog's tick, applied to the view, and the view rendered.
#include <algorithm>
#include <array>
#include <cstring>

#include "controls/clipboard_text.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/link/view_link.h"

VOLMIRA_FUZZ_TARGET(view_link) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  if (!v.dlg.LampOn(1073)) v.dlg.OnControlEvent(1073, 514);
  std::array<uint8_t, volmira::kViewLinkBytes> record{};
  std::memcpy(record.data(), data, std::min(size, record.size()));
  volmira::WriteClipboardRecord(volmira::kViewLinkFormat, record.data(), uint32_t(record.size()));
  v.dlg.viewLink.Forget();  // each record is the first of its sender
  v.dlg.Do(volmira::TickWork::ReceiveViewLink, 0, 0);
  RenderView(v.dlg);
  return 0;
}
