/*
 * Picks a row's text colour by exact, case-sensitive comparison of its command word; a word that
 * matches none of them gets the list's normal colour.
 */
#include "plugins/cadenzo/c_lcc_seq.h"

namespace volmira::cadenzo {

ColorRef SeqCommandColor(const std::string& command) {
  if (command == "text") return RgbColor(0xFF, 0xFF, 0x00);
  if (command == "wait" || command == "stop") return RgbColor(0x8C, 0x8C, 0x8C);
  if (command == "read data") return RgbColor(0xFF, 0xA0, 0xDC);
  if (command == "move" || command == "rotate" || command == "zoom") return RgbColor(0x78, 0xC8, 0xF0);
  return CLcc::kNormalText;
}

}  // namespace volmira::cadenzo
