// The page strip: an opaque row of page thumbnails just above the bottom bar, each an eighth of
// the screen wide with its page number under it. The current page is framed, a tap makes the tapped
// page current through the page window, a drag scrolls the row. Only the places on screen have
// interface objects: a fixed pool of slots is moved along and given the pages that fall into view,
// so that a project of 10,000 pages costs a frame no more than one of 10. Shown while the
// "PageStrip" preference is on and no play runs. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/interface_build.h"

namespace pomelu {

// Where the pages of the row stand: plain geometry in screen pixels.
struct PageStripLayout {
  float slot = 1;  // from one thumbnail's left edge to the next one's
  float view = 0;  // the width the row shows
  int pages = 0;
  float offset = 0;  // how far the row is scrolled to the left

  float MaxOffset() const;
  // Follows a finger moving by `dx` (to the right shows earlier pages).
  void ScrollBy(float dx);
  // Scrolls as little as it takes for page `i` to be wholly in view.
  void Reveal(int i);
  // The first page in view, and how many places the view can hold at once (partly shown ones
  // at both ends included).
  int FirstVisible() const;
  int Capacity() const;
  // The page under the point `x` pixels from the row's left edge, or -1.
  int PageAt(float x) const;
  void Clamp();
};

class PageStrip : public engine::Behaviour {
 public:
  static constexpr const char* kPreference = "PageStrip";

  Painter* painter = nullptr;
  engine::SceneObject* bar = nullptr;  // "Panel_PageStrip": shown or hidden as a whole
  struct Slot {
    engine::SceneObject* object = nullptr;
    engine::Image* frame = nullptr;
    engine::RawImage* picture = nullptr;
    engine::Text* number = nullptr;  // the page number under the picture
    int page = -2;                   // the page it shows now; -1 none
    bool current = false;
  };
  std::vector<Slot> slots;
  PageStripLayout layout;
  float slotGap = 0;
  float slotRise = 0;  // the pictures stand this much above the middle, their numbers under them

  bool enabled() const;
  void SetEnabled(bool on);
  // Whether the strip is on screen now.
  bool shown() const { return bar && bar->activeSelf(); }
  // A tap at `x` pixels from the bar's left edge; a drag by `dx`.
  void TapAt(float x);
  void DragBy(float dx) { layout.ScrollBy(dx); }

  void LateUpdate() override;

 private:
  void Place();
  int lastPage_ = -1;
  size_t lastPages_ = 0;
};

// Builds the strip (shown once the preference says so) above the bottom bar; built before the
// "More" panel, which opens over it.
PageStrip* BuildPageStrip(const InterfaceBuild& b);
// The strip's toggle "Btn_PageStrip" in the "More" panel.
IconButton BuildPageStripButton(const InterfaceBuild& b, PageStrip* strip,
                                engine::SceneObject* morePanel);

}  // namespace pomelu
