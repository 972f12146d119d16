// The screen's kept backdrop (the paper and the pages behind, composed once and copied where the
// screen is redrawn) never shows a stale picture: an editor that keeps it and one that composes
// every graphic each time, driven alike, show the same screen pixel for pixel after every frame,
// and that screen is the one a whole redraw gives.
#include <gtest/gtest.h>

#include <string>

#include "app/test_support.h"
#include "engine/ui/widgets.h"
#include "model/page_history.h"

namespace pomelu {
namespace {

using testing::Editor;

class TwoEditors {
 public:
  TwoEditors() {
    // The plain editor's screen has no backdrop: every redraw composes every graphic.
    for (const char* name :
         {"Paper", "rawImagePlayPage", "RawImage_Onion", "RawImage_Last_0", "RawImage_Last_1"})
      for (auto& c : plain_.engine->scene().FindAny(name)->components())
        if (auto* g = dynamic_cast<engine::Graphic*>(c.get())) g->set_backdrop(false);
    Frames(1, "the start");
  }
  // Runs `step` on both editors (a click, touches), then `frames` frames, comparing the screens
  // after each.
  template <class Step>
  void Both(const std::string& what, Step&& step, int frames = 1) {
    step(kept_);
    step(plain_);
    Frames(frames, what);
  }
  void Frames(int n, const std::string& what) {
    for (int i = 0; i < n; ++i) {
      kept_.driver->Frame();
      plain_.driver->Frame();
      if (!SameScreen(what + ", frame " + std::to_string(i + 1))) return;
      if (!SameAsWholeRedraw(what + ", frame " + std::to_string(i + 1))) return;
    }
  }
  // A step of the page window and the frames until it has done its work.
  template <class Step>
  void Turn(const std::string& what, Step&& step) {
    Both(what, step, 4);
    for (int i = 0; i < 200 && Inside(kept_).ctx.isSaveingPage; ++i) Frames(1, what);
  }
  void Stroke(engine::Vec2 a, engine::Vec2 b, engine::Color c) {
    Both("a stroke", [&](Editor& ed) {
      testing::AddStroke(ed, a, b, c, 0.06f);
      AddAddLineCommand(ed.engine->scene(), ed.page());  // a step of the page's history
    });
  }
  Editor& kept() { return kept_; }
  engine::Color32 At(int x, int y) {
    return kept_.driver->ScreenPixels()[size_t(y) * kept_.engine->screenWidth() + size_t(x)];
  }

 private:
  bool SameScreen(const std::string& when) {
    const auto a = kept_.driver->ScreenPixels(), b = plain_.driver->ScreenPixels();
    size_t differ = 0, first = a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (!(a[i] == b[i])) first = std::min(first, i), ++differ;
    const int w = kept_.engine->screenWidth();
    EXPECT_EQ(differ, 0u) << "after " << when << ": first at x " << first % w << ", y "
                          << first / w;
    return differ == 0;
  }
  // The screen as it was composed bit by bit is the screen composed whole from what every
  // graphic and camera shows now: nothing that changed was left out of the redraw.
  bool SameAsWholeRedraw(const std::string& when) {
    const auto before = kept_.driver->ScreenPixels();
    engine::Scene& scene = kept_.engine->scene();
    const float w = float(kept_.engine->screenWidth()), h = float(kept_.engine->screenHeight());
    engine::Box all;
    all.Add(0, 0);
    all.Add(w, h);
    scene.lostScreenAreas().push_back(all);
    kept_.engine->ui().Compose();
    const auto whole = kept_.driver->ScreenPixels();
    const bool same = before == whole;
    EXPECT_TRUE(same) << "after " << when << ": the screen differs from a whole redraw";
    return same;
  }
  Editor kept_, plain_;
};

TEST(ScreenBackdrop, ShowsTheNewStateAfterEveryChangeBehindTheCurrentPage) {
  TwoEditors eds;
  ASSERT_EQ(eds.kept().engine->ui().backdropGraphics(), 5u);
  Painter* p = nullptr;
  auto painter = [&](Editor& ed) -> Painter& { return p = &ed.painter(), *p; };
  // Three pages, a stroke each in a band of its own; the last is current.
  eds.Stroke({20, 60}, {100, 60}, {0, 0, 0, 1});
  for (float y : {120.0f, 180.0f}) {
    eds.Turn("a new page", [&](Editor& ed) { painter(ed).OnBtnInsertClick(); });
    eds.Stroke({20, y}, {100, y + 10}, {0, 0, 1, 1});
  }
  // Turn back (the first page is read back behind the second), undo there, draw, turn forward:
  // the page behind shows the undo and the new stroke.
  eds.Turn("the turn back", [&](Editor& ed) { painter(ed).OnBtnPreviousClick(); });
  eds.Both(
      "the undo", [&](Editor& ed) { painter(ed).OnBtnUndoClick(); }, 2);
  eds.Stroke({20, 90}, {100, 90}, {1, 0, 0, 1});
  eds.Turn("the turn forward", [&](Editor& ed) { painter(ed).OnBtnNextClick(); });
  EXPECT_GT(eds.At(60, 120).r, 245) << "the undone stroke shows on the page behind";
  EXPECT_LT(eds.At(60, 90).g, 245) << "the new stroke does not show on the page behind";

  // The onion skin on (a stored page behind the live ones), a pinch and its rest, a stroke.
  eds.Both(
      "the onion skin on",
      [&](Editor& ed) {
        OnionSkin s;
        s.on = true;
        s.before = 2;
        painter(ed).SetOnionSkin(s);
      },
      3);
  eds.Both("two fingers down", [](Editor& ed) {
    ed.driver->Down(0, {50, 120});
    ed.driver->Down(1, {70, 120});
  });
  for (int i = 1; i <= 6; ++i)
    eds.Both("the pinch", [&](Editor& ed) {
      ed.driver->Move(0, {50.0f - 3 * i, 120});
      ed.driver->Move(1, {70.0f + 3 * i, 120});
    });
  eds.Both(
      "the lift and the rest",
      [](Editor& ed) {
        ed.driver->Up(0);
        ed.driver->Up(1);
      },
      30);
  eds.Stroke({40, 100}, {80, 110}, {1, 0, 0, 1});
  eds.Turn("a turn zoomed", [&](Editor& ed) { painter(ed).OnBtnPreviousClick(); });
}

}  // namespace
}  // namespace pomelu
