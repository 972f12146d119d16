// The pointer model frame by frame, fed as the front ends feed it: touch phases and movement,
// mouse button edges, the wheel and keys, and when the input is quiet.
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// Gives each phase the spelling that the expected strings of the touch table use, so renaming one
// here breaks every row that mentions it.
const char* PhaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began:
      return "Began";
    case TouchPhase::Moved:
      return "Moved";
    case TouchPhase::Stationary:
      return "Stationary";
    case TouchPhase::Ended:
      return "Ended";
    case TouchPhase::Canceled:
      return "Canceled";
  }
  // Reached only by a value outside the enumerators; the switch has no default, and running off
  // the end of a function that returns a value would be undefined.
  return "?";
}

// The touches of a frame as one line: "1 Moved (13,14) by (3,4); 2 Began (0,0) by (0,0)".
std::string Describe(const std::vector<Touch>& touches) {
  // The default stream format prints whole floats without a decimal point (10 rather than 10.0),
  // and the expected strings rely on that. No touches give an empty string. Touches appear in the
  // order they were pressed, since BeginFrame appends new ones and erasing keeps the order of the
  // rest.
  std::ostringstream s;
  for (size_t i = 0; i < touches.size(); ++i) {
    const Touch& t = touches[i];
    s << (i ? "; " : "") << t.fingerId << " " << PhaseName(t.phase) << " (" << t.position.x << ","
      << t.position.y << ") by (" << t.deltaPosition.x << "," << t.deltaPosition.y << ")";
  }
  return s.str();
}

// One touch event to queue. For Up the position is ignored, because a lift leaves the finger where
// its last press or move put it.
struct Fed {
  enum Kind { Down, Move, Up } kind;
  int finger;
  Vec2 at;
};
// One call of BeginFrame: everything in `fed` is queued first, then the frame runs, even when the
// list is empty.
struct FrameCase {
  std::vector<Fed> fed;  // before the frame begins
  std::string touches;   // what the frame shows, as Describe writes it
};

// Table of event sequences. Movement is summed step by step: from (10,10), moves to (12,10),
// (15,10) and (15,13) give (2,0) + (3,0) + (0,3) = (5,3). A finger's press, lift, press and move
// queued together take three frames: the press, then the lift, then the second press at (30,30),
// into which the move to (31,30) merges, so it still shows Began with no movement.
TEST(InputTouches, PhasesAndMovesAcrossFrames) {
  constexpr Fed::Kind kDown = Fed::Down, kMove = Fed::Move, kUp = Fed::Up;
  struct Case {
    const char* what;
    std::vector<FrameCase> frames;
  } cases[] = {
      {"press, hold, move, hold, lift",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{}, "1 Stationary (10,10) by (0,0)"},
        {{{kMove, 1, {13, 14}}}, "1 Moved (13,14) by (3,4)"},
        {{}, "1 Stationary (13,14) by (0,0)"},
        {{{kUp, 1, {}}}, "1 Ended (13,14) by (0,0)"},
        {{}, ""}}},
      {"moves between two frames add up",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{{kMove, 1, {12, 10}}, {kMove, 1, {15, 10}}, {kMove, 1, {15, 13}}},
         "1 Moved (15,13) by (5,3)"}}},
      {"moves before the first frame are part of the press",
       {{{{kDown, 1, {10, 10}}, {kMove, 1, {20, 20}}}, "1 Began (20,20) by (0,0)"},
        {{}, "1 Stationary (20,20) by (0,0)"}}},
      {"a press and a lift between two frames still take two frames",
       {{{{kDown, 1, {10, 10}}, {kUp, 1, {}}}, "1 Began (10,10) by (0,0)"},
        {{}, "1 Ended (10,10) by (0,0)"},
        {{}, ""}}},
      {"a move and a lift between two frames: the move first",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{{kMove, 1, {20, 10}}, {kUp, 1, {}}}, "1 Moved (20,10) by (10,0)"},
        {{}, "1 Ended (20,10) by (0,0)"},
        {{}, ""}}},
      {"a lift and a new press between two frames",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{{kUp, 1, {}}, {kDown, 1, {30, 30}}}, "1 Ended (10,10) by (0,0)"},
        {{}, "1 Began (30,30) by (0,0)"}}},
      {"a repeated press of a held finger is a move",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{{kDown, 1, {12, 10}}}, "1 Moved (12,10) by (2,0)"}}},
      {"two fingers keep their own phases",
       {{{{kDown, 1, {10, 10}}}, "1 Began (10,10) by (0,0)"},
        {{{kDown, 2, {50, 50}}, {kMove, 1, {11, 10}}},
         "1 Moved (11,10) by (1,0); 2 Began (50,50) by (0,0)"},
        {{{kUp, 1, {}}}, "1 Ended (11,10) by (0,0); 2 Stationary (50,50) by (0,0)"},
        {{}, "2 Stationary (50,50) by (0,0)"}}},
      {"two fingers moving together: their moves arrive interleaved and all count",
       {{{{kDown, 1, {10, 10}}, {kDown, 2, {50, 50}}},
         "1 Began (10,10) by (0,0); 2 Began (50,50) by (0,0)"},
        {{{kMove, 1, {11, 10}}, {kMove, 2, {49, 50}}, {kMove, 1, {12, 10}}, {kMove, 2, {48, 50}}},
         "1 Moved (12,10) by (2,0); 2 Moved (48,50) by (-2,0)"},
        {{}, "1 Stationary (12,10) by (0,0); 2 Stationary (48,50) by (0,0)"}}},
      {"a second press after a lift keeps its own moves",
       {{{{kDown, 1, {10, 10}}, {kUp, 1, {}}, {kDown, 1, {30, 30}}, {kMove, 1, {31, 30}}},
         "1 Began (10,10) by (0,0)"},
        {{}, "1 Ended (10,10) by (0,0)"},
        {{}, "1 Began (31,30) by (0,0)"}}},
      {"a finger that is not down neither moves nor lifts",
       {{{{kMove, 5, {10, 10}}, {kUp, 5, {}}}, ""},
        {{{kDown, 5, {20, 20}}}, "5 Began (20,20) by (0,0)"}}},
  };
  for (const auto& c : cases) {
    // A fresh Input for each case, while the frames of one case share it: what a frame shows
    // depends on the frames before it.
    Input input;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      for (const Fed& e : c.frames[f].fed) {
        if (e.kind == Fed::Down) input.FeedTouchDown(e.finger, e.at);
        if (e.kind == Fed::Move) input.FeedTouchMove(e.finger, e.at);
        if (e.kind == Fed::Up) input.FeedTouchUp(e.finger);
      }
      input.BeginFrame();
      // Compares every touch at once, so an extra or missing finger fails as well as a wrong
      // phase. Frames are numbered from 0 in the message.
      EXPECT_EQ(Describe(input.touches()), c.frames[f].touches) << c.what << ", frame " << f;
    }
  }
}

// Feeding only queues; the touches that tools read change in BeginFrame alone, so they stay the
// same throughout a frame.
TEST(InputTouches, AFedEventWaitsForTheNextFrame) {
  Input input;
  input.FeedTouchDown(1, {10, 10});
  EXPECT_EQ(input.touchCount(), 0);
  input.BeginFrame();
  // An assertion that stops the test, since the lines below dereference the result.
  ASSERT_NE(input.FindTouch(1), nullptr);
  input.FeedTouchMove(1, {20, 20});
  // The parentheses around the Vec2 keep the macro from splitting its arguments at the comma
  // inside the braces.
  EXPECT_EQ(input.FindTouch(1)->position, (Vec2{10, 10}));
  EXPECT_EQ(input.FindTouch(2), nullptr);
}

TEST(InputTouches, PressureFollowsTheLastEventAndALiftKeepsIt) {
  Input input;
  input.FeedTouchDown(1, {10, 10}, 0.4f);
  input.FeedTouchDown(2, {50, 50});  // a device that reports no pressure
  input.BeginFrame();
  // FindTouch is called anew after each frame because it points into the vector of touches, which
  // BeginFrame may erase from or grow.
  EXPECT_FLOAT_EQ(input.FindTouch(1)->pressure, 0.4f);
  EXPECT_FALSE(input.FindTouch(2)->hasPressure());
  input.FeedTouchMove(1, {12, 10}, 0.6f);
  input.FeedTouchMove(1, {14, 10}, 0.8f);  // merged into one move: the last pressure counts
  input.BeginFrame();
  EXPECT_FLOAT_EQ(input.FindTouch(1)->pressure, 0.8f);
  input.BeginFrame();  // at rest it keeps its pressure
  EXPECT_FLOAT_EQ(input.FindTouch(1)->pressure, 0.8f);
  // The lift is queued with a value of 0, but BeginFrame changes only the phase for it, so 0.8
  // survives.
  input.FeedTouchUp(1);
  input.BeginFrame();
  EXPECT_EQ(input.FindTouch(1)->phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(input.FindTouch(1)->pressure, 0.8f);
  // Out of range: above 1 is 1, and 0 (a device without a sensor) is none.
  input.FeedTouchDown(3, {0, 0}, 1.7f);
  input.FeedTouchDown(4, {0, 0}, 0);
  input.BeginFrame();
  EXPECT_FLOAT_EQ(input.FindTouch(3)->pressure, 1.0f);
  EXPECT_FALSE(input.FindTouch(4)->hasPressure());
}
// The steps run in order on one Input, so each row's expectations build on the buttons left held
// by the rows above. A press and release in one frame set both edges and leave the button up,
// unlike a touch, which needs two frames for that.
TEST(InputMouse, ButtonEdgesLastOneFrameAndTheWheelStartsAtZeroEachFrame) {
  struct Step {
    const char* what;
    std::vector<std::pair<int, bool>> buttons;  // (button, down) fed before the frame
    std::vector<float> wheel;
    bool held, pressed, released;  // of the left button
    bool rightHeld;
    float scroll;
  } steps[] = {
      {"left down", {{0, true}}, {}, true, true, false, false, 0},
      {"held", {}, {}, true, false, false, false, 0},
      {"a repeated down changes nothing", {{0, true}}, {}, true, false, false, false, 0},
      {"right down too", {{1, true}}, {}, true, false, false, true, 0},
      {"left up", {{0, false}}, {}, false, false, true, true, 0},
      {"released", {}, {}, false, false, false, true, 0},
      {"a click within one frame shows both edges",
       {{0, true}, {0, false}},
       {},
       false,
       true,
       true,
       true,
       0},
      {"two wheel turns add up", {}, {1, 2}, false, false, false, true, 3},
      {"and are gone the next frame", {{1, false}, {7, true}}, {}, false, false, false, false, 0},
  };
  Input input;
  for (const auto& s : steps) {
    for (auto [b, down] : s.buttons) input.FeedMouseButton(b, down);
    for (float w : s.wheel) input.FeedMouseWheel(w);
    input.BeginFrame();
    EXPECT_EQ(input.GetMouseButton(0), s.held) << s.what;
    EXPECT_EQ(input.GetMouseButtonDown(0), s.pressed) << s.what;
    EXPECT_EQ(input.GetMouseButtonUp(0), s.released) << s.what;
    EXPECT_EQ(input.GetMouseButton(1), s.rightHeld) << s.what;
    // Exact comparison works here because 1, 2 and their sum are represented exactly as floats.
    EXPECT_EQ(input.mouseScrollDelta(), s.scroll) << s.what;
    // The getter checks the range before it indexes its three-element array. The last step also
    // feeds button 7, which BeginFrame drops for the same reason.
    EXPECT_FALSE(input.GetMouseButton(7)) << s.what;  // no such button
  }
}

TEST(InputMouse, ThePositionIsTheLastOneFedBeforeTheFrame) {
  Input input;
  input.FeedMouseMove({3, 4});
  input.FeedMouseMove({5, 6});
  // Still the initial position, as both moves are only queued.
  EXPECT_EQ(input.mousePosition(), (Vec2{0, 0}));
  input.BeginFrame();
  EXPECT_EQ(input.mousePosition(), (Vec2{5, 6}));
  input.BeginFrame();
  EXPECT_EQ(input.mousePosition(), (Vec2{5, 6}));  // stays where it was left
}

TEST(InputKeys, AKeyIsDownForOneFrameAndHeldUntilReleased) {
  Input input;
  input.FeedKey(Key::Z, true);
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyDown(Key::Z));
  EXPECT_TRUE(input.GetKey(Key::Z));
  EXPECT_FALSE(input.GetKey(Key::Y));
  input.FeedKey(Key::Z, true);  // the key repeats while held
  input.BeginFrame();
  // The pressed edge needs the key to have been up before the event, so a repeat does not trigger
  // it again.
  EXPECT_FALSE(input.GetKeyDown(Key::Z));
  EXPECT_TRUE(input.GetKey(Key::Z));
  input.FeedKey(Key::Z, false);
  input.BeginFrame();
  EXPECT_FALSE(input.GetKey(Key::Z));
  input.FeedKey(Key::Unknown, true);  // keys the tools do not know are dropped
  input.BeginFrame();
  // Unknown is 0, and BeginFrame skips ids of 0 or less, so its slot stays false.
  EXPECT_FALSE(input.GetKey(Key::Unknown));
}

// Walks through each condition that Quiet checks: queued events, touches and the three buttons.
// Held keys are not among them.
TEST(InputQuiet, QuietOnlyWithNothingQueuedDownOrHeld) {
  Input input;
  EXPECT_TRUE(input.Quiet());
  input.FeedTouchDown(1, {1, 1});
  EXPECT_FALSE(input.Quiet());  // queued
  input.BeginFrame();
  EXPECT_FALSE(input.Quiet());  // down
  input.FeedTouchUp(1);
  input.BeginFrame();
  // A lifted touch stays in the list as Ended for one frame, and only the next BeginFrame erases
  // it.
  EXPECT_FALSE(input.Quiet());  // the frame that shows the lift
  input.BeginFrame();
  EXPECT_TRUE(input.Quiet());
  input.FeedMouseButton(2, true);
  input.BeginFrame();
  EXPECT_FALSE(input.Quiet());  // a button held
  input.FeedMouseButton(2, false);
  input.BeginFrame();
  // A button release needs no extra frame: Quiet looks at the held state, not at the released edge
  // set in this same frame.
  EXPECT_TRUE(input.Quiet());
}

}  // namespace
}  // namespace engine
