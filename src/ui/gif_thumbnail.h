// The open window's rows play the project's exported GIF in place of the still thumbnail. Main
// thread only.
#pragma once

#include <filesystem>

#include "engine/ui/widgets.h"

namespace pomelu {

// `image` (the row's thumbnail widget) plays `gifFile`, which the row's reading found to be a
// file, shrunk to the widget's size with its proportions kept; the file is read by the
// renderer's decoding thread. True when there is a GIF to play (`gifFile` is not empty).
bool ShowExportedGif(engine::RawImage* image, const std::filesystem::path& gifFile);

}  // namespace pomelu
