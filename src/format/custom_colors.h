// The custom colour file "app_info.data" in the storage root: the recently chosen custom
// colours, oldest first, as an Int32 count followed by four bytes red, green, blue, alpha per
// colour. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/color.h"

namespace pomelu {

std::vector<uint8_t> CustomColorBytes(std::span<const engine::Color32> colors);

// Every colour the bytes hold, in file order. A count beyond the data is damage: the colours
// before the missing bytes are kept. A negative count gives no colour.
std::vector<engine::Color32> ParseCustomColors(std::span<const uint8_t> bytes);

}  // namespace pomelu
