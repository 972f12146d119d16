// The built-in demonstration: a few strokes drawn headlessly, written as a screenshot.
#pragma once

#include <string>

namespace pomelu {

// The script the demo runs (logical pixels of a screen of the given size).
std::string DemoScript(int width, int height);

}  // namespace pomelu
