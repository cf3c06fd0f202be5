#include "controls/process_values.h"

namespace volmira {

// Weak, so that a program's own definitions take their place without a clash.
__attribute__((weak)) int LanguageJa = 0;
__attribute__((weak)) int DpiStep = 0;

}  // namespace volmira
