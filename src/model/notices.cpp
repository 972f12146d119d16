// The stand-in for a scene without an interface. Main thread only.
#include "model/notices.h"

#include <cstdio>

namespace pomelu {

void NullNotices::ShowTip(const std::string& text) {
  std::fprintf(stderr, "pomelu: %s\n", text.c_str());
}

}  // namespace pomelu
