// Translation of hand-made SDL events into the engine's input; no window is opened.
#include "engine/frontend/sdl_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Finger(Uint32 type, float nx, float ny, SDL_FingerID finger = 1000, SDL_TouchID touch = 1,
                 float pressure = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = nx;
  e.tfinger.y = ny;
  e.tfinger.pressure = pressure;
  return e;
}

SDL_Event Wheel(int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.which = which;
  e.wheel.y = y;
  e.wheel.preciseY = float(y);
  e.wheel.direction = direction;
  return e;
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

struct Seen {
  int id;
  TouchPhase phase;
  Vec2 pos;
};
using Frames = std::vector<std::vector<Seen>>;

void ExpectSameFrames(const Frames& got, const Frames& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t f = 0; f < got.size(); ++f) {
    ASSERT_EQ(got[f].size(), want[f].size()) << what << " frame " << f;
    for (size_t i = 0; i < got[f].size(); ++i) {
      EXPECT_EQ(got[f][i].id, want[f][i].id) << what << " frame " << f;
      EXPECT_EQ(got[f][i].phase, want[f][i].phase) << what << " frame " << f;
      EXPECT_NEAR(got[f][i].pos.x, want[f][i].pos.x, 1e-3) << what << " frame " << f;
      EXPECT_NEAR(got[f][i].pos.y, want[f][i].pos.y, 1e-3) << what << " frame " << f;
    }
  }
}

// A 100×200 logical screen in a square high-DPI window: 200×200 points, 400×400 output pixels.
// The screen is drawn at 200×400 output pixels from x = 100, so the logical point (x, y) is at
// the window point (50 + x, 200 - y).
class SdlInputTest : public ::testing::Test {
 protected:
  SdlInputTest() { tr.SetSizes(200, 200, 400, 400); }

  // Feeds each event and then runs one frame, recording the touches that frame shows; a last
  // frame shows what is left after the final event.
  Frames Run(const std::vector<SDL_Event>& events) {
    Frames frames;
    auto frame = [&] {
      input.BeginFrame();
      std::vector<Seen> seen;
      for (const Touch& t : input.touches()) seen.push_back({t.fingerId, t.phase, t.position});
      frames.push_back(seen);
    };
    for (const SDL_Event& e : events) {
      tr.Translate(e);
      frame();
    }
    frame();
    return frames;
  }

  Input input;
  SdlInputTranslator tr{input, 100, 200};
};

TEST_F(SdlInputTest, MouseDragAndFingerDragGiveTheSameTouches) {
  // Window points; the last is off the screen's right edge and below the window.
  const int pts[][2] = {{60, 10}, {100, 100}, {140, 180}, {195, 210}};
  const Frames want = {
      {{0, TouchPhase::Began, {10, 190}}},
      {{0, TouchPhase::Moved, {50, 100}}},
      {{0, TouchPhase::Moved, {90, 20}}},
      {{0, TouchPhase::Moved, {100, 0}}},  // clamped to the corner of the screen
      {{0, TouchPhase::Ended, {100, 0}}},
      {},
  };

  std::vector<SDL_Event> mouse = {MouseButton(SDL_MOUSEBUTTONDOWN, pts[0][0], pts[0][1])};
  for (int i = 1; i < 4; ++i) mouse.push_back(MouseMotion(pts[i][0], pts[i][1]));
  mouse.push_back(MouseButton(SDL_MOUSEBUTTONUP, pts[3][0], pts[3][1]));
  ExpectSameFrames(Run(mouse), want, "mouse");
  EXPECT_FALSE(input.GetMouseButton(0));
  EXPECT_NEAR(input.mousePosition().x, 100, 1e-3);

  std::vector<SDL_Event> finger = {Finger(SDL_FINGERDOWN, pts[0][0] / 200.0f, pts[0][1] / 200.0f)};
  for (int i = 1; i < 4; ++i)
    finger.push_back(Finger(SDL_FINGERMOTION, pts[i][0] / 200.0f, pts[i][1] / 200.0f));
  finger.push_back(Finger(SDL_FINGERUP, pts[3][0] / 200.0f, pts[3][1] / 200.0f));
  ExpectSameFrames(Run(finger), want, "finger");
}

TEST_F(SdlInputTest, AFingerCarriesItsPressureAndTheMouseNone) {
  auto pressure = [&] { return input.touchCount() ? input.GetTouch(0).pressure : -2.0f; };
  const struct {
    SDL_Event event;
    float want;  // the touch's pressure in the frame after the event
  } steps[] = {
      {Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1000, 1, 0.25f), 0.25f},
      {Finger(SDL_FINGERMOTION, 0.6f, 0.5f, 1000, 1, 0.75f), 0.75f},
      // Pressing harder without moving is not a move (a resting second finger would cancel a
      // stroke): the pressure waits for the next move.
      {Finger(SDL_FINGERMOTION, 0.6f, 0.5f, 1000, 1, 0.9f), 0.75f},
      // SDL reports the lift at no pressure: the lift keeps the last move's.
      {Finger(SDL_FINGERUP, 0.7f, 0.5f, 1000, 1, 0), 0.75f},
  };
  for (const auto& s : steps) {
    tr.Translate(s.event);
    input.BeginFrame();
    EXPECT_FLOAT_EQ(pressure(), s.want) << "event type " << s.event.type;
  }
  input.BeginFrame();
  tr.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
  input.BeginFrame();
  EXPECT_FALSE(input.GetTouch(0).hasPressure());
  tr.Translate(MouseMotion(120, 100));
  input.BeginFrame();
  EXPECT_FALSE(input.GetTouch(0).hasPressure());
}

TEST_F(SdlInputTest, MouseStateFollowsTheButtonsWhileTheLeftOneIsAFinger) {
  tr.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT));
  input.BeginFrame();
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_EQ(input.touchCount(), 0);  // only the left button touches
  tr.Translate(MouseMotion(110, 100));
  tr.Translate(MouseButton(SDL_MOUSEBUTTONUP, 110, 100, SDL_BUTTON_RIGHT));
  input.BeginFrame();
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  EXPECT_FLOAT_EQ(input.mousePosition().x, 60);
  EXPECT_FLOAT_EQ(input.mousePosition().y, 100);
}

TEST_F(SdlInputTest, PressesOffTheScreenAreIgnored) {
  // On the left bar (window x < 50): neither a touch nor a button, nor anything that follows.
  Frames frames = Run({MouseButton(SDL_MOUSEBUTTONDOWN, 20, 100), MouseMotion(100, 100),
                       MouseButton(SDL_MOUSEBUTTONUP, 100, 100), Finger(SDL_FINGERDOWN, 0.1f, 0.5f),
                       Finger(SDL_FINGERMOTION, 0.5f, 0.5f), Finger(SDL_FINGERUP, 0.5f, 0.5f)});
  for (const auto& f : frames) EXPECT_TRUE(f.empty());
  EXPECT_FALSE(input.GetMouseButton(0));
  EXPECT_FALSE(input.GetMouseButtonUp(0));

  // No finger id was taken by them.
  tr.Translate(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
}

TEST_F(SdlInputTest, SynthesizedTwinsAreDropped) {
  const SDL_Event twins[] = {
      MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
      MouseMotion(120, 100, SDL_TOUCH_MOUSEID),
      MouseButton(SDL_MOUSEBUTTONUP, 120, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
      Wheel(1, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID),
      Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 0, SDL_MOUSE_TOUCHID),
      Finger(SDL_FINGERMOTION, 0.6f, 0.5f, 0, SDL_MOUSE_TOUCHID),
      Finger(SDL_FINGERUP, 0.6f, 0.5f, 0, SDL_MOUSE_TOUCHID),
  };
  for (const SDL_Event& e : twins) {
    EXPECT_FALSE(tr.Translate(e)) << "event type " << e.type;
    EXPECT_TRUE(input.Quiet()) << "event type " << e.type;
  }
}

TEST_F(SdlInputTest, FingersTakeTheLowestFreeId) {
  tr.Translate(Finger(SDL_FINGERDOWN, 0.3f, 0.5f, 1000));
  tr.Translate(Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 77));
  tr.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 150));  // the mouse is one more finger
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 3);
  EXPECT_NEAR(input.FindTouch(0)->position.x, 10, 1e-3);
  EXPECT_NEAR(input.FindTouch(1)->position.x, 50, 1e-3);
  EXPECT_NEAR(input.FindTouch(2)->position.y, 50, 1e-3);

  // The first finger lifts; a finger with the same SDL id on another device is a new finger and
  // takes the freed id, after the lift has been seen.
  tr.Translate(Finger(SDL_FINGERUP, 0.3f, 0.5f, 1000));
  tr.Translate(Finger(SDL_FINGERDOWN, 0.7f, 0.5f, 1000, 2));
  input.BeginFrame();
  EXPECT_EQ(input.FindTouch(0)->phase, TouchPhase::Ended);
  input.BeginFrame();
  ASSERT_NE(input.FindTouch(0), nullptr);
  EXPECT_EQ(input.FindTouch(0)->phase, TouchPhase::Began);
  EXPECT_NEAR(input.FindTouch(0)->position.x, 90, 1e-3);
  EXPECT_EQ(input.FindTouch(1)->phase, TouchPhase::Stationary);
}

TEST_F(SdlInputTest, LosingFocusLiftsEverythingHeld) {
  tr.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
  tr.Translate(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  tr.Translate(e);
  input.BeginFrame();
  for (const Touch& t : input.touches()) EXPECT_EQ(t.phase, TouchPhase::Ended);
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  input.BeginFrame();
  EXPECT_TRUE(input.Quiet());
}

TEST_F(SdlInputTest, WheelNotchesUpArePositive) {
  struct Case {
    int y;
    Uint32 direction;
    float want;
  } cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, 1},
               {-2, SDL_MOUSEWHEEL_NORMAL, -2},
               {1, SDL_MOUSEWHEEL_FLIPPED, -1}};
  for (const Case& c : cases) {
    tr.Translate(Wheel(c.y, c.direction));
    input.BeginFrame();
    EXPECT_FLOAT_EQ(input.mouseScrollDelta(), c.want) << c.y << " " << c.direction;
  }
}

TEST_F(SdlInputTest, KeysCarryTheirModifiers) {
  tr.Translate(KeyEvent(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL));
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyDown(Key::Z));
  EXPECT_TRUE(input.ctrl());
  EXPECT_FALSE(input.shift());

  tr.Translate(KeyEvent(SDL_KEYUP, SDLK_z, KMOD_LCTRL));
  tr.Translate(KeyEvent(SDL_KEYDOWN, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT));
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyDown(Key::Z));
  EXPECT_TRUE(input.ctrl());
  EXPECT_TRUE(input.shift());

  // A held key's repeats are not new presses.
  tr.Translate(KeyEvent(SDL_KEYUP, SDLK_z));
  input.BeginFrame();
  EXPECT_FALSE(input.ctrl());
  EXPECT_FALSE(tr.Translate(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, 1)));
  EXPECT_TRUE(input.Quiet());
}

// The letterbox: the screen's corners in the window map exactly to the logical corners and back,
// and a point just past them is on the bars.
TEST(SdlLetterboxTest, CornersAreExact) {
  struct Case {
    const char* name;
    int ww, wh, ow, oh;
    LetterboxRect box;  // in output pixels
  } cases[] = {
      {"wider", 500, 300, 500, 300, {175, 0, 150, 300}},
      {"taller", 300, 900, 300, 900, {0, 150, 300, 600}},
      {"wider high-DPI", 250, 150, 500, 300, {175, 0, 150, 300}},
      {"taller, odd size", 301, 900, 301, 900, {0, 149, 301, 602}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input input;
    SdlInputTranslator tr(input, 100, 200);
    tr.SetSizes(c.ww, c.wh, c.ow, c.oh);
    EXPECT_EQ(tr.letterbox(), c.box);
    float k = float(c.ww) / c.ow;  // output pixels → window points
    Vec2 topLeft{c.box.x * k, c.box.y * k};
    Vec2 bottomRight{(c.box.x + c.box.w) * k, (c.box.y + c.box.h) * k};

    bool inside = false;
    Vec2 l = tr.WindowToLogical(topLeft, &inside);
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(l.x, 0);
    EXPECT_FLOAT_EQ(l.y, 200);
    l = tr.WindowToLogical(bottomRight, &inside);
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(l.x, 100);
    EXPECT_FLOAT_EQ(l.y, 0);

    Vec2 w = tr.LogicalToWindow({0, 200});
    EXPECT_FLOAT_EQ(w.x, topLeft.x);
    EXPECT_FLOAT_EQ(w.y, topLeft.y);
    w = tr.LogicalToWindow({100, 0});
    EXPECT_FLOAT_EQ(w.x, bottomRight.x);
    EXPECT_FLOAT_EQ(w.y, bottomRight.y);

    // Just outside the top-left corner, on whichever bar there is.
    Vec2 off = c.box.x > 0 ? Vec2{topLeft.x - 1, topLeft.y} : Vec2{topLeft.x, topLeft.y - 1};
    l = tr.WindowToLogical(off, &inside);
    EXPECT_FALSE(inside);
    EXPECT_FLOAT_EQ(l.x, 0);
    EXPECT_FLOAT_EQ(l.y, 200);
  }
}

}  // namespace
}  // namespace engine
