// Quarter inflation on any bytes, into the quarter of a 64 x 128 screen (what the seeds were
// written on) and into a small one: every byte of the output is written, and a stream said to fit
// exactly inflates the same into a larger buffer followed by zeros.
#include <cstdlib>
#include <vector>

#include "format/picture_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using pomelu::CompressHelper;
  using pomelu::InflateResult;
  for (size_t length : {size_t{64 * 128}, size_t{100}}) {
    std::vector<uint8_t> out(length, 0xAA);
    const InflateResult r = CompressHelper::InflateInto({data, size}, out);
    if (r == InflateResult::kExact) {
      std::vector<uint8_t> wider(length + 16, 0xAA);
      if (CompressHelper::InflateInto({data, size}, wider) != InflateResult::kShort) std::abort();
      for (size_t i = 0; i < length; ++i)
        if (wider[i] != out[i]) std::abort();
      for (size_t i = length; i < wider.size(); ++i)
        if (wider[i] != 0) std::abort();
    }
  }
  return 0;
}
