// The per-frame accounting of FrameTimes on a clock the test moves by hand.
#include "engine/frontend/frame_times.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// One thing that happens to the accounting: the clock moves on by `ms`, or the front end resumes,
// pauses or ends a frame.
struct Step {
  enum Kind { kAdvance, kResume, kPause, kEndFrame } kind;
  double ms = 0;
};
Step Advance(double ms) {
  return {Step::kAdvance, ms};
}
const Step kResume{Step::kResume}, kPause{Step::kPause}, kEnd{Step::kEndFrame};

TEST(FrameTimes, CountsWhatHappensWhileCountingTowardTheNextFrame) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* lines;
  };
  const Case cases[] = {
      {"the time up to each frame's end, frames from 1",
       {kResume, Advance(5), kEnd, Advance(2.5), kEnd, kEnd},
       "1 5.000\n2 2.500\n3 0.000\n"},
      {"a paused stretch inside a frame is left out",
       {kResume, Advance(1), kPause, Advance(100), kResume, Advance(2), kEnd},
       "1 3.000\n"},
      {"a frame ended while paused keeps what it counted; the pause belongs to no frame",
       {kResume, Advance(4), kPause, kEnd, Advance(50), kResume, Advance(1), kEnd},
       "1 4.000\n2 1.000\n"},
      {"nothing counts before the first resume",
       {Advance(7), kEnd, kResume, Advance(1), kEnd},
       "1 0.000\n2 1.000\n"},
      {"resuming or pausing twice changes nothing",
       {kResume, Advance(1), kResume, Advance(1), kPause, Advance(9), kPause, kEnd},
       "1 2.000\n"},
      {"milliseconds rounded to three decimals",
       {kResume, Advance(0.0004), kEnd, Advance(0.0006), kEnd, Advance(1234.5678), kEnd},
       "1 0.000\n2 0.001\n3 1234.568\n"},
  };
  for (const Case& c : cases) {
    double now = 1000;  // seconds; an arbitrary start, as a steady clock has
    std::ostringstream out;
    FrameTimes times(out, [&] { return now; });
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::kAdvance:
          now += s.ms / 1000;
          break;
        case Step::kResume:
          times.Resume();
          break;
        case Step::kPause:
          times.Pause();
          break;
        case Step::kEndFrame:
          times.EndFrame();
          break;
      }
    }
    EXPECT_EQ(out.str(), c.lines) << c.what;
  }
}

TEST(FrameTimes, UncountedScopePausesOnlyWhatWasCounting) {
  double now = 0;
  std::ostringstream out;
  FrameTimes times(out, [&] { return now; });
  times.Resume();
  now += 0.001;
  {
    UncountedScope uncounted(&times);
    EXPECT_FALSE(times.counting());
    now += 0.5;
  }
  EXPECT_TRUE(times.counting());
  times.Pause();
  { UncountedScope uncounted(&times); }  // must not start counting a paused clock
  EXPECT_FALSE(times.counting());
  times.EndFrame();
  { UncountedScope none(nullptr); }
  EXPECT_EQ(out.str(), "1 1.000\n");
}

}  // namespace
}  // namespace engine
