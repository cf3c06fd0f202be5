// CLccSeq: the script list, its rows coloured by their command so that a script reads at a
// glance: messages, pauses, data loads and view moves each in a colour of their own.
#pragma once

#include "controls/c_lcc.h"

namespace volmira::cadenzo {

// The text colour of a row with this command (the selected row is always drawn black).
ColorRef SeqCommandColor(const std::string& command);

class CLccSeq : public CLcc {
 protected:
  ColorRef RowTextColor(int row) const override { return SeqCommandColor(GetCellText(row, 1)); }
};

}  // namespace volmira::cadenzo
