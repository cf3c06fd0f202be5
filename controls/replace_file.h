// Writing an output file through a temporary renamed over it when complete: the one writer of
// every program lives in the platform layer (platform/replace_file.h); the controls and the
// viewer reach it under this name.
#pragma once

#include "platform/replace_file.h"

namespace volmira {

using platform::ReplaceFile;

}  // namespace volmira
