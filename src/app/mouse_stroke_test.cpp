// A mouse drag in the window front end draws exactly the stroke a finger draws.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/test_support.h"
#include "engine/frontend/sdl_input.h"

namespace pomelu {
namespace {

// Gives the points of the page's only element, or none when the page holds zero or several. The
// test's minimum of 10 points then keeps two empty results from passing as equal.
std::vector<engine::Vec3> StrokeOf(testing::Editor& ed) {
  auto& el = ed.page().elements;
  if (el.size() != 1) return {};
  return el[0]->GetComponent<engine::PolylineRenderer>()->positions();
}

TEST(MouseStroke, MouseDragThroughTheWindowTranslationEqualsAFingerDrag) {
  // The same path: window points of a 2x window (no letterbox) and the logical points they map to.
  std::vector<engine::Vec2> logical;
  // 13 points from (15, 40) to (99, 100), all whole numbers, so doubling them for the window and
  // casting to int loses nothing.
  for (int i = 0; i <= 12; ++i) logical.push_back({15.0f + 7 * i, 40.0f + 5 * i});

  testing::Editor finger;
  finger.driver->Down(0, logical[0]);
  finger.driver->Frame();
  for (size_t i = 1; i < logical.size(); ++i) {
    finger.driver->Move(0, logical[i]);
    finger.driver->Frame();
  }
  finger.driver->Up(0);
  finger.driver->Frame(2);

  testing::Editor mouse;
  engine::SdlInputTranslator tr(mouse.engine->input(), 120, 240);
  tr.SetSizes(240, 480, 240, 480);
  // Window y runs down while logical y runs up, so y is flipped before it is doubled: (15, 40)
  // becomes (30, 400).
  auto window = [](engine::Vec2 p) {
    return std::pair<int, int>{int(p.x * 2), int((240 - p.y) * 2)};
  };
  auto button = [&](Uint32 type, engine::Vec2 p) {
    SDL_Event e{};
    e.type = type;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = window(p).first;
    e.button.y = window(p).second;
    tr.Translate(e);
  };
  button(SDL_MOUSEBUTTONDOWN, logical[0]);
  mouse.driver->Frame();
  // Each move gets a frame of its own, as in the finger run, so that both strokes are sampled at
  // the same steps and can be compared point by point.
  for (size_t i = 1; i < logical.size(); ++i) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = window(logical[i]).first;
    e.motion.y = window(logical[i]).second;
    tr.Translate(e);
    mouse.driver->Frame();
  }
  button(SDL_MOUSEBUTTONUP, logical.back());
  mouse.driver->Frame(2);

  auto a = StrokeOf(finger), b = StrokeOf(mouse);
  ASSERT_GE(a.size(), 10u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].x, b[i].x, 1e-6) << i;
    EXPECT_NEAR(a[i].y, b[i].y, 1e-6) << i;
  }
  EXPECT_EQ(mouse.CountInked(0), finger.CountInked(0));
}

}  // namespace
}  // namespace pomelu
