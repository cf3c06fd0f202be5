// The language of the texts Qt itself puts into the layer's standard windows: the buttons of
// message boxes ("はい" / "Yes"), the file and folder choosers. They follow the program's
// interface language, as the system's own captions do, not the desktop's locale.
#pragma once

#include <functional>

namespace platform {

// The program tells once how to read its language flag (true: Japanese); asked afresh before
// each standard window, so a switch of the interface language carries over to the next one.
void SetInterfaceLanguage(std::function<bool()> japanese);

// Installs or removes Qt's Japanese translation of its own texts to match the flag. Without a
// flag, or without the translation file (Debian's qt6-translations-l10n), texts stay English.
void ApplyInterfaceLanguage();

}  // namespace platform
