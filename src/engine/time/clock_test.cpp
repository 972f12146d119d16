// Tests of the frame clock and the frame pacing arithmetic.
#include "engine/time/clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(ClockTest, AdvancesScaledAndUnscaledTimeAndIgnoresBadDeltas) {
  Clock c;
  EXPECT_EQ(c.frameCount(), 0);
  c.Advance(0.5);
  // The scale affects only later frames: scaled time is 0.5 + 0.25 * 2 = 1.0, unscaled time 0.5 +
  // 0.25 = 0.75.
  c.SetTimeScale(2);
  c.Advance(0.25);
  EXPECT_EQ(c.frameCount(), 2);
  EXPECT_DOUBLE_EQ(c.time(), 1.0);
  EXPECT_DOUBLE_EQ(c.unscaledTime(), 0.75);
  EXPECT_FLOAT_EQ(c.deltaTime(), 0.5f);
  EXPECT_FLOAT_EQ(c.unscaledDeltaTime(), 0.25f);

  // -1 is finite but negative, while NaN and infinity fail the finite check, so both halves of the
  // guard are exercised.
  for (double bad :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    c.Advance(bad);
    EXPECT_DOUBLE_EQ(c.time(), 1.0) << bad;
    EXPECT_EQ(c.deltaTime(), 0.0f) << bad;
  }
  EXPECT_EQ(c.frameCount(), 5) << "a bad delta still counts as a frame";
  c.SetTimeScale(-3);
  EXPECT_EQ(c.timeScale(), 0.0f);
}

TEST(FrameRateTargetTest, WaitsOutTheRestOfThePeriodOnlyWhenLimited) {
  FrameRateTarget hundred{100};
  EXPECT_DOUBLE_EQ(hundred.period(), 0.01);
  // Compared with a tolerance because these decimals have no exact binary form.
  EXPECT_NEAR(hundred.WaitBeforeNextFrame(1.0, 1.004), 0.006, 1e-12);
  EXPECT_EQ(hundred.WaitBeforeNextFrame(1.0, 1.5), 0.0) << "a late frame starts at once";
  for (int unlimited : {-1, 0}) {
    FrameRateTarget t{unlimited};
    EXPECT_TRUE(t.unlimited());
    // With `now` equal to the last start, a limited target would wait a whole period, so 0 proves
    // the unlimited branch.
    EXPECT_EQ(t.WaitBeforeNextFrame(1.0, 1.0), 0.0);
  }
}

}  // namespace
}  // namespace engine
