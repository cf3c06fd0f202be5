// Value lines of the plug-ins' dialogs (folders, paths, sizes, messages): drawn in the label's
// own face while the text fits, narrowed just enough when it would not, so that a long text is
// never cut at both ends of its centred line.
#pragma once

#include <cstddef>
#include <string>

#include "controls/c_sta.h"

namespace volmira::plugin {

// From now on the label keeps its face's width and narrows only a text too wide for it.
void NarrowWhenTooWide(CSta& label);

// Whether the text stands whole on the label in the face the label paints with before any
// narrowing (the test of the folder lines that choose between one line and two).
bool FitsOnLine(const CSta& label, const std::string& text);

// A data set's folder on a dialog's two folder lines (sorvel, App): whole on the lower line
// when it fits, else its own folder on the upper line and its last component on the lower.
void ShowFolderOnTwoLines(CSta& upper, CSta& lower, const std::string& folder);

// The same on a dialog's one folder line (annulo): whole when it fits, else its end after an
// ellipsis, cut at the first folder boundary that leaves the rest fitting, so that the folders
// nearest the data stay readable as the siblings' last line keeps them.
void ShowFolderOnOneLine(CSta& line, const std::string& folder);

// The same on three lines (filvane, quietra): whole on the middle line when it fits, else its
// own folder on the top line and its last component on the bottom one.
void ShowFolderOnThreeLines(CSta& top, CSta& middle, CSta& bottom, const std::string& folder);

// The number of characters of UTF-8 text (the lines that count characters count these).
size_t CharacterCount(const std::string& text);

}  // namespace volmira::plugin
