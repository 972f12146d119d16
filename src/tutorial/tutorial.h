// The tutorial: a sequence of overlay pages shown over the editor one at a time. A page ends by
// hiding itself (a frame count or a button on it); the sequencer then shows the next one, and
// after the last it hides the tutorial's root. Showing the root again starts over at page 0.
// The editor notices the hidden root and handles the end (Painter). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/behaviour.h"

namespace pomelu::tutorial {

class Tutorial : public engine::Behaviour {
 public:
  std::vector<engine::SceneObject*> pages;  // in order
  int32_t cur_tutorial_p = 0;
  bool end = false;

  void OnEnable() override;
  void Update() override;
  // Advances once the current page has hidden itself; after the last page the root hides.
  void Next();
  // Below the page count: hides every other page and shows page `pagenum`; otherwise nothing.
  void Show_tutorial_page(int pagenum);
  void Show_cur_tutorial_page() { Show_tutorial_page(cur_tutorial_p); }
  // The current page is shown by its own flag.
  bool IsActive_cur_tutorial_page() const;
  void HideAllPages();
};

}  // namespace pomelu::tutorial
