// The screen's kept backdrop (the paper, the pages behind and the layers under the one drawn on,
// composed once and copied where the screen is redrawn) never shows a stale picture, and the
// layer pictures laid by hand are cairo's bytes: an editor that keeps it and one that composes
// every graphic each time with cairo alone, driven alike, show the same screen
// pixel for pixel after every frame, and that screen is the one a whole redraw gives.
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
    // The plain editor's screen has no backdrop: every redraw composes every graphic, each
    // painted by cairo (the kept one lays the layer pictures by hand).
    for (const char* name :
         {"Paper", "rawImagePlayPage", "RawImage_Onion", "RawImage_Last_0", "RawImage_Last_1"})
      for (auto& c : plain_.engine->scene().FindAny(name)->components())
        if (auto* g = dynamic_cast<engine::Graphic*>(c.get())) g->set_backdrop(false);
    plain_.engine->ui().composeByHand = false;
    plain_.engine->scene()
        .FindAny("Main Camera")
        ->GetComponent<LowerLayersBackdrop>()
        ->set_enabled(false);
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
  // A stroke drawn by touch on the current layer, as a user draws it.
  void Drag(engine::Vec2 a, engine::Vec2 b) {
    Both("a press", [&](Editor& ed) { ed.driver->Down(0, a); });
    for (int i = 1; i <= 4; ++i)
      Both("a move", [&](Editor& ed) { ed.driver->Move(0, a + (b - a) * (i / 4.0f)); });
    Both(
        "the lift", [](Editor& ed) { ed.driver->Up(0); }, 2);
  }
  void Pinch(engine::Vec2 centre, float spread, engine::Vec2 shift) {
    Both("two fingers down", [&](Editor& ed) {
      ed.driver->Down(0, centre - engine::Vec2{10, 0});
      ed.driver->Down(1, centre + engine::Vec2{10, 0});
    });
    for (int i = 1; i <= 6; ++i)
      Both("the pinch", [&](Editor& ed) {
        const engine::Vec2 at = centre + shift * (i / 6.0f), d{10 + spread * i / 6.0f, 0};
        ed.driver->Move(0, at - d);
        ed.driver->Move(1, at + d);
      });
    Both(
        "the lift and the rest",
        [](Editor& ed) {
          ed.driver->Up(0);
          ed.driver->Up(1);
        },
        30);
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

TEST(ScreenBackdrop, HoldsTheLayersUnderTheOneDrawnOnAndShowsTheirEveryChange) {
  TwoEditors eds;
  auto painter = [](Editor& ed) -> Painter& { return ed.painter(); };
  auto backdrop = [&] { return eds.kept().engine->ui().backdropGraphics(); };
  const size_t still = backdrop();
  // Two pages; the current one has a stroke on each layer, the upper one drawn on last.
  eds.Drag({20, 80}, {100, 90});
  eds.Turn("a new page", [&](Editor& ed) { painter(ed).OnBtnInsertClick(); });
  eds.Drag({20, 60}, {100, 70});
  eds.Both("the switch to the upper layer", [&](Editor& ed) { painter(ed).ChangeCurrentLayer(1); });
  EXPECT_EQ(backdrop(), still + 1) << "the lower layer joins the backdrop";
  eds.Drag({20, 120}, {100, 60});
  // The lower layer changes under the one drawn on: the stroke on it is undone (after the upper
  // one's), and redone.
  eds.Both(
      "the undo of the upper stroke", [&](Editor& ed) { painter(ed).OnBtnUndoClick(); }, 2);
  eds.Both(
      "the undo of the lower stroke", [&](Editor& ed) { painter(ed).OnBtnUndoClick(); }, 2);
  EXPECT_GT(eds.At(60, 65).r, 245) << "the undone stroke on the lower layer is gone";
  eds.Both(
      "the redo of the lower stroke", [&](Editor& ed) { painter(ed).OnBtnRedoClick(); }, 2);
  // Hidden, faint and shown again.
  eds.Both("the lower layer hidden",
           [&](Editor& ed) { painter(ed).ShowLayer({.isShow = false, .layerId = 0}); });
  eds.Drag({30, 100}, {90, 110});
  eds.Both("the lower layer shown faint", [&](Editor& ed) {
    painter(ed).ChangeTransparency({.layerId = 0, .transparency = 0.4f});
  });
  eds.Both("the lower layer shown",
           [&](Editor& ed) { painter(ed).ShowLayer({.isShow = true, .layerId = 0}); });
  // Turns with the upper layer chosen: each page's lower layer is the backdrop's.
  eds.Turn("the turn back", [&](Editor& ed) { painter(ed).OnBtnPreviousClick(); });
  eds.Drag({40, 150}, {80, 40});
  eds.Turn("the turn forward", [&](Editor& ed) { painter(ed).OnBtnNextClick(); });
  // Zoomed and moved, then drawn on; a turn zoomed.
  eds.Pinch({60, 120}, 20, {8, -12});
  eds.Drag({30, 90}, {90, 140});
  eds.Turn("a turn zoomed", [&](Editor& ed) { painter(ed).OnBtnPreviousClick(); });
  eds.Both(
      "the view reset", [&](Editor& ed) { painter(ed).ResetScaleAndMove(); }, 3);
  // The onion skin behind both layers.
  eds.Both(
      "the onion skin on",
      [&](Editor& ed) {
        OnionSkin s;
        s.on = true;
        s.after = 1;
        painter(ed).SetOnionSkin(s);
      },
      3);
  eds.Drag({20, 50}, {100, 150});
  // Back on the lower layer: it leaves the backdrop and is drawn on.
  eds.Both("the switch to the lower layer", [&](Editor& ed) { painter(ed).ChangeCurrentLayer(0); });
  EXPECT_EQ(backdrop(), still);
  eds.Drag({20, 140}, {100, 100});
  eds.Both(
      "the undo on the lower layer", [&](Editor& ed) { painter(ed).OnBtnUndoClick(); }, 2);
}

}  // namespace
}  // namespace pomelu
