// The play and export controls: the play button "Btn_Play" at the right end of the top bar, the
// play canvas "playCanvas" with "rawImagePlayPage" (behind the layer views, which hide during a
// play), the play-speed button "Btn_PlaySpeed" in the tool slot with its window "Win_PlaySpeed"
// (the speed scroll bar, its label and the hidden record button), the export button "Btn_Export" in
// the "More" panel (held, it opens the export window "Win_Export" with the choice of the GIF or the
// MP4 video) and the frame count and its bar under the loading indicator. Behaviours make them
// follow the playback and the export; Space plays and stops on the desktop (not while a text field
// has the focus). Main thread only.
#pragma once

#include "engine/ui/slider.h"
#include "ui/interface_build.h"

namespace pomelu {

// The play-speed window's scroll bar: each change sets the interval and the label.
class PlaySpeedCtrl : public engine::Behaviour {
 public:
  engine::Slider* scrollbar = nullptr;
  engine::Text* text_frame = nullptr;
  Painter* painter = nullptr;
  void OnPlaySpeedChanged();
};

// Follows play and export: the play-hidden set, the tool slot during a play, the play button's
// picture, the record label, the frame count; and the Space key.
class PlayView : public engine::Behaviour {
 public:
  Painter* painter = nullptr;
  UIManager* uimanager = nullptr;
  engine::Image* playIcon = nullptr;
  engine::Text* recLabel = nullptr;
  engine::Text* progress = nullptr;
  engine::Image* progressBar = nullptr;           // shown while an export encodes
  engine::RectTransform* progressFill = nullptr;  // its filled part, as wide as the share done
  engine::SceneObject* speedWindow = nullptr;
  void Update() override;
  void LateUpdate() override;

 private:
  std::string recKey_ = playback::Playback::kRecordKey;
  bool hidden_ = false;
  bool inPlay_ = false;
};

struct PlayControls {
  engine::SceneObject* play = nullptr;         // "Btn_Play"
  engine::SceneObject* playSpeed = nullptr;    // "Btn_PlaySpeed", in the tool slot's group
  engine::SceneObject* speedWindow = nullptr;  // "Win_PlaySpeed"
  engine::SceneObject* exportBtn = nullptr;    // "Btn_Export"
  engine::SceneObject* exportWindow = nullptr;  // "Win_Export": "Btn_ExportGif", "Btn_ExportMp4"
};

// Builds the controls into the bars and panels already built (found by name) and registers
// their icons. Call after the bars, the "More" panel and the loading indicator exist.
PlayControls BuildPlayControls(const InterfaceBuild& b);

}  // namespace pomelu
