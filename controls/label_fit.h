// The desktop's fonts are wider than those the panels' templates were drawn for: a panel's
// labels narrow their captions to their boxes (the label fit rule) instead of being cut.
#pragma once

namespace platform {
class Window;
}

namespace volmira {

// Every label among `panel`'s children that does not narrow yet narrows to its box, at its own
// character width when it sets one (else 44 % of its height), and is drawn again.
void NarrowLabelsToFit(platform::Window& panel);

}  // namespace volmira
