// The version label; see version_label.h. Main thread only.
#include "ui/version_label.h"

#include <string>

#include "model/localization.h"

namespace pomelu {

void UpdateVersion::OnEnable() {
  if (auto* text = gameObject().GetComponent<engine::Text>())
    text->set_text(WithValue(TextOf(engine(), "versionLabel"), "version", kAppVersion));
}

}  // namespace pomelu
