// The version label of the menu window: whenever it is shown it reads the table's version line
// ("versionLabel") with the application's version. Main thread only.
#pragma once

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

// The application's version as the user sees it.
inline constexpr char kAppVersion[] = "1.0.5";

class UpdateVersion : public engine::Behaviour {
 public:
  void OnEnable() override;
};

}  // namespace pomelu
