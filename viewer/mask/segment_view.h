// The segment colour view as the options panel keeps it: its switch ([Seg] Disp), the eight
// segment lamps (Unit0 .. Unit7, lamp k for label bit k), the colour level G (Saturation,
// 30 .. 100) and the grey level of unlit voxels (WhLevel, 0 .. 255). The command link and the
// sequencer switch them there; the tone mapping takes them from there for every picture.
#pragma once

#include "viewer/render/tone_map.h"

namespace volmira {

// Sets s.segmentView and, while the view is on, its lamps and levels.
void ApplySegmentView(ToneSettings& s);

}  // namespace volmira
