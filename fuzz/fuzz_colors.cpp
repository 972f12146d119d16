// The custom colour file on any bytes: never a crash, at most one colour per four bytes, and the
// colours written again read back the same.
#include <cstdlib>

#include "format/custom_colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto colors = pomelu::ParseCustomColors({data, size});
  if (colors.size() > size / 4) std::abort();
  if (pomelu::ParseCustomColors(pomelu::CustomColorBytes(colors)) != colors) std::abort();
  return 0;
}
