// The tutorial's sequencer; see tutorial.h. Main thread only.
#include "tutorial/tutorial.h"

namespace pomelu::tutorial {

void Tutorial::OnEnable() {
  end = false;
  cur_tutorial_p = 0;
  Show_tutorial_page(0);
}

void Tutorial::Update() {
  if (!end) Next();
}

void Tutorial::Next() {
  // Polled every frame through Update, so nothing happens while the current page is still active.
  // A null entry counts as inactive and is passed over by the next call.
  if (IsActive_cur_tutorial_page()) return;
  cur_tutorial_p += 1;
  if (cur_tutorial_p < int(pages.size())) {
    Show_tutorial_page(cur_tutorial_p);
    return;
  }
  HideAllPages();
  // With an empty list the very first call lands here, since 1 is not below 0. `end` then keeps
  // Update from calling Next until OnEnable clears it.
  cur_tutorial_p = 0;
  end = true;
  gameObject().SetActive(false);
}

void Tutorial::Show_tutorial_page(int pagenum) {
  if (pagenum < 0 || pagenum >= int(pages.size())) return;
  for (int i = 0; i < int(pages.size()); ++i)
    if (i != pagenum && pages[i]) pages[i]->SetActive(false);
  if (pages[pagenum]) pages[pagenum]->SetActive(true);
}

bool Tutorial::IsActive_cur_tutorial_page() const {
  return cur_tutorial_p >= 0 && cur_tutorial_p < int(pages.size()) && pages[cur_tutorial_p] &&
         pages[cur_tutorial_p]->activeSelf();
}

void Tutorial::HideAllPages() {
  for (engine::SceneObject* p : pages)
    if (p) p->SetActive(false);
}

}  // namespace pomelu::tutorial
