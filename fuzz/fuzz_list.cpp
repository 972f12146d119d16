// The project list reader on any bytes: never a crash, a hang or memory beyond its bound; what it
// reads, written again, reads back the same.
#include <cstdlib>

#include "format/save_file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = pomelu::DeserializeSaveFile({data, size});
  if (!parsed.ok) return 0;
  const auto again = pomelu::DeserializeSaveFile(pomelu::SerializeSaveFile(parsed.list));
  if (!again.ok || !(again.list == parsed.list)) std::abort();
  return 0;
}
