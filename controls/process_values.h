// Process-wide interface values that the shared helpers read: the language of the bilingual
// texts and the screen-resolution step of fonts. A program defines and sets them at start
// (the viewer in viewer/main/viewer_state.cpp); programs that do not get the defaults below.
#pragma once

namespace volmira {

extern int LanguageJa;  // non-zero: the Japanese form of a text
extern int DpiStep;     // max(0, (dpi - 96) / 24); sizes scale by (DpiStep + 4) / 4

}  // namespace volmira
