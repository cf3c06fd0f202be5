/*
 * Creates fonts whose positive heights grow by a quarter per DpiStep, with the width derived from
 * the scaled height.
 */
#include "controls/ui_fonts.h"

#include "controls/process_values.h"

namespace volmira {

void CreateScaledFont(platform::Font& font, int height, int widthPercent,
                      const std::string& face, bool bold) {
  font.Delete();
  const int cell = ScaledFontCell(height);
  const int width = (widthPercent < 0 ? 0 : widthPercent * cell) / 100;
  font.Create(cell, width, bold ? platform::kFwBold : platform::kFwNormal, face);
}

// Multiplying first keeps the fraction: 20 at step 1 gives 100 / 4 = 25, whereas 5 / 4 first would
// leave 20.
int ScaledFontCell(int height) { return height <= 0 ? -height : height * (DpiStep + 4) / 4; }

}  // namespace volmira
