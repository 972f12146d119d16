// The stand-in for a scene without an interface. Main thread only.
#include "model/notices.h"

#include "engine/platform/log.h"

namespace pomelu {

void NullNotices::ShowTip(const std::string& text) {
  engine::Log("%s", text.c_str());
}

}  // namespace pomelu
