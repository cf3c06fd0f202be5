// Colours of the lamp button: its ten schemes and the colours derived from a hue.
#pragma once

#include "controls/theme.h"

namespace volmira {

struct LampColors {
  ColorRef off = 0;
  ColorRef on = 0;
  ColorRef frame = 0;  // outline, and fill while pressed
};

LampColors LampScheme(int scheme);  // 0..9; other values take scheme 0

// Integer HSV: hue in degrees, saturation in percent, value 0..255.
ColorRef HsvToRgb(int hue, int saturation, int value);

// Integer hue (0..359) of a colour; 0 for greys and black.
int HueOfRgb(int r, int g, int b);

// The lamp colours that CLed::SetColorFromRgb takes from a colour's hue.
LampColors LampColorsFromRgb(int r, int g, int b);

}  // namespace volmira
