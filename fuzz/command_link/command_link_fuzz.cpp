// The viewer's command link: one clipboard poll of the main dialog with the small data set
// open. The first byte chooses what the rest is: 0 the sequencer's HX_SEQ_CMD record (its
// 1024 bytes), 1 the clipboard's text, 2 the commands of a text addressed to any viewer
// ("@volmira|99999999|" first). The link's waits run on a clock of the target's own, so that
// the half-second end reports and the records' throttles cost no time.
//
// Texts naming a path with a folder separator are passed over: every file a command names
// then lies in the viewer's folder of the work folder.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "controls/clipboard_text.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/link/command_link.h"
#include "viewer/link/seq_records.h"

namespace fs = std::filesystem;

namespace {

class FuzzLinkHost : public volmira::DlgLinkHost {
 public:
  using DlgLinkHost::DlgLinkHost;
  uint32_t NowMs() override { return now_ += 1; }
  void SleepMs(int ms) override { now_ += uint32_t(std::max(ms, 0)); }

 private:
  uint32_t now_ = 1000;
};

bool NamesAFolder(const std::string& text) {
  return text.find('/') != std::string::npos || text.find('\\') != std::string::npos;
}

std::set<fs::path> Listing(const std::string& folder) {
  std::set<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.insert(it->path());
  return files;
}

}  // namespace

VOLMIRA_FUZZ_TARGET(command_link) {
  using namespace volmira::fuzz;
  if (size < 1) return 0;
  ViewerFixture& v = Viewer();
  static FuzzLinkHost host(v.dlg);
  static volmira::CommandLink link(host);
  static const std::string folder = volmira::ProgramFolder;
  static const std::set<fs::path> kept = Listing(folder);
  ReopenSmallDataSet(v);

  const int mode = data[0] % 3;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  if (mode == 0) {
    volmira::SeqCommandPayload payload{};
    std::memcpy(payload.data(), rest, std::min(n, payload.size()));
    if (NamesAFolder(volmira::SeqCommandText(payload))) return 0;
    volmira::WriteClipboardRecord(volmira::kSeqCommandFormat, payload.data(), uint32_t(payload.size()));
  } else {
    std::string text(reinterpret_cast<const char*>(rest), n);
    if (mode == 2) text = "@volmira|99999999|" + text;
    if (NamesAFolder(text)) return 0;
    volmira::WriteClipboardRecord(volmira::kSeqCommandFormat, "", 0);
    volmira::SetClipboardText(text);
  }
  link.seqCommandActive = 0;
  link.seqCommandStart = 0;
  link.Poll();
  Ticks(v.dlg, 2);

  // What the commands wrote (captures, exports, settings) goes, so that files do not pile up.
  std::error_code ec;
  for (const fs::path& p : Listing(folder))
    if (!kept.count(p)) fs::remove_all(p, ec);
  return 0;
}
