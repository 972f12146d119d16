// The version label; see version_label.h. Main thread only.
#include "ui/version_label.h"

#include <string>

namespace pomelu {

void UpdateVersion::OnEnable() {
  if (auto* text = gameObject().GetComponent<engine::Text>())
    text->set_text(std::string("当前版本：") + kAppVersion);
}

}  // namespace pomelu
