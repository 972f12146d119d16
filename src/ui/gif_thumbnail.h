// The open window's rows play the project's exported GIF in place of the still thumbnail. Main
// thread only.
#pragma once

#include <filesystem>

#include "engine/ui/widgets.h"

namespace pomelu {

// When `gifFile` exists, `image` (the row's thumbnail widget) plays it, shrunk to the widget's
// size with its proportions kept. True when there is a GIF to play.
bool ShowExportedGif(engine::RawImage* image, const std::filesystem::path& gifFile);

}  // namespace pomelu
