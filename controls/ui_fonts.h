// The scaled font factory: fonts whose height follows the interface step DpiStep.
#pragma once

#include <string>

#include "platform/font.h"

namespace volmira {

// (Re)creates `font`: cell height -h for h <= 0 (0: the default height), else
// h * (DpiStep + 4) / 4; average width w percent of that height (0 for w < 0: the face's own
// aspect); bold or normal weight; the face by name.
void CreateScaledFont(platform::Font& font, int height, int widthPercent,
                      const std::string& face, bool bold);
// The cell height in pixels that CreateScaledFont gives a font of `height`.
int ScaledFontCell(int height);

}  // namespace volmira
