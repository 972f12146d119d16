// The sound window "Win_Sound" and its button "Btn_Sound" in the "More" panel. The window says
// whether the project has a sound and how long it is ("Text_SoundState"), and holds the mute
// switch "Btn_SoundMute" (label "Text_SoundMute"), the offset by whole pages with
// "Btn_SoundEarlier" and "Btn_SoundLater" around its label "Text_SoundOffset", and
// "Btn_SoundRemove", which asks first. The controls call the façade's sound operations and
// follow its SoundView; without a sound they are faded and do nothing. Main thread only.
#pragma once

#include <string>

#include "ui/interface_build.h"

namespace pomelu {

// The offset label's text for `offsetPages` (page numbers as the page label counts them, from 1).
std::string SoundOffsetText(const engine::Engine& e, int offsetPages);

// Builds the window (hidden) into the container.
engine::SceneObject* BuildSoundWindow(const InterfaceBuild& b);
// The button in the "More" panel `morePanel`: it opens the window.
IconButton BuildSoundButton(const InterfaceBuild& b, engine::SceneObject* morePanel);

}  // namespace pomelu
