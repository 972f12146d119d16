// The page strip: an opaque row of page thumbnails just above the bottom bar, each an eighth of
// the screen wide with its page number under it. The current page is framed, a tap makes the tapped
// page current through the page window, a drag scrolls the row, and a page is carried to a new
// place: a long press on its thumbnail (or a drag that starts upward out of the row) lifts it, it
// follows the finger while the others make room, the row scrolls while the finger is near one of
// its ends, and lifting the finger drops it there as one page move (undone like the Move buttons;
// the current page stays current).
// Only the places on screen have interface objects: a fixed pool of slots is moved along and
// given the pages that fall into view, so that a project of 10,000 pages costs a frame no more
// than one of 10. Shown while the "PageStrip" preference is on and no play runs. A project with a
// sound gets a thin waveform band under the page numbers (the bar grows by it): each page's
// loudness under its own thumbnail, scrolling with it, from peaks worked out off the main thread
// (waveform_band.h) and kept as one small picture a slot. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/interface_build.h"
#include "ui/waveform_band.h"

namespace pomelu {

// Where the pages of the row stand: plain geometry in screen pixels.
struct PageStripLayout {
  float slot = 1;  // from one thumbnail's left edge to the next one's
  float gap = 0;   // between two thumbnails (half of it before the first)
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
  // The page whose picture is under `x` (not the gap beside it), or -1.
  int ThumbnailAt(float x) const;
  // The place a page carried to `x` goes to: the one under it, the first or the last beyond the
  // ends (-1 without pages).
  int PlaceAt(float x) const;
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
    // The page's waveform under its number, drawn again only for another page or other peaks.
    engine::RawImage* wave = nullptr;
    std::shared_ptr<engine::Texture> waveTex;
    int wavePage = -2;
    uint64_t waveVersion = 0;
  };
  std::vector<Slot> slots;
  PageStripLayout layout;
  float slotGap = 0;
  float slotRise = 0;  // the pictures stand this much above the middle, their numbers under them
  float carriedRise = 0;  // a carried picture stands this much higher
  float barHeight = 0;    // without the waveform band
  float bandHeight = 0;   // the waveform band's
  bool bandShown = false;
  WaveformPeaks peaks;

  // A press held this long without moving lifts the page under it.
  static constexpr double kHoldSeconds = 0.4;
  // While a page is carried, the row scrolls when the finger is within this share of a place of
  // one of its ends, at up to this many places a second (faster the nearer the end).
  static constexpr float kEdgeShare = 0.6f;
  static constexpr float kEdgeScrollPlacesPerSecond = 12;

  // The press of the finger that may carry a page, and the page it carries once lifted.
  struct Carry {
    int finger = -1;  // -1: no press on the strip
    int page = -1;    // the page pressed (-1: the press was not on a thumbnail)
    uint64_t pageId = 0;
    double since = 0;      // when the finger went down
    bool scrolls = false;  // the press became a scroll: it lifts nothing
    bool lifted = false;   // the page follows the finger
    float x = 0;           // the finger, from the bar's left edge
    int target = -1;       // the place it goes to when dropped now
  };
  Carry carry;
  Slot carried;  // the lifted page's picture, over the row at the finger

  bool enabled() const;
  void SetEnabled(bool on);
  // Whether the strip is on screen now.
  bool shown() const { return bar && bar->activeSelf(); }
  // A tap at `x` pixels from the bar's left edge; a drag by `dx`.
  void TapAt(float x);
  void DragBy(float dx) { layout.ScrollBy(dx); }
  // The carrying gesture, `x` pixels from the bar's left edge: the press, its drag beginning
  // (up: whether it went more up than sideways), the finger lifting.
  void PressAt(int finger, float x);
  void BeginDragAt(int finger, bool up);
  void ReleaseAt(int finger, float x);
  // A lifted page follows `x`; lifting the finger drops it at its place.
  void Lift(float x);
  void Drop();
  void CancelCarry();
  // The page shown at place `place` of the row while one is carried (the carried page's own
  // place is where it goes).
  int PageShownAt(int place) const;
  // A tap that ends a carry is no tap.
  bool TakesTap();
  // The bar's left edge to `screen` in pixels.
  float LocalX(engine::Vec2 screen) const;

  void Update() override;
  void LateUpdate() override;

 private:
  void Place();
  void PlaceCarried();
  // Shows or hides the waveform band with the project's sound, and follows its peaks.
  void FollowSound();
  void DrawWave(Slot& s, int page);
  // A drop refused while a page is written is made as soon as the write ends.
  struct Move {
    int from = -1, to = -1;
    uint64_t pageId = 0;
  };
  Move pending_;
  void TryPendingMove();
  bool swallowTap_ = false;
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
