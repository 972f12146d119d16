// The frame clock and frame pacing arithmetic. Main thread only.
#include "engine/time/clock.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Clock::Advance(double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // Counts even when `dt` was replaced by 0, so waits measured in frames still progress.
  ++frames_;
  unscaled_delta_ = float(dt);
  unscaled_time_ += dt;
  // Uses the scale in force now; a later SetTimeScale leaves time already added unchanged.
  double scaled = dt * double(scale_);
  delta_ = float(scaled);
  time_ += scaled;
}

void Clock::SetTimeScale(float scale) {
  scale_ = (std::isfinite(scale) && scale > 0) ? scale : 0.0f;
}

double FrameRateTarget::period() const {
  return unlimited() ? 0.0 : 1.0 / double(framesPerSecond);
}

double FrameRateTarget::WaitBeforeNextFrame(double lastFrameStart, double now) const {
  if (unlimited()) return 0.0;
  // At 50 frames per second, start 2.0 and now 2.005 leave 0.015.
  return std::max(0.0, lastFrameStart + period() - now);
}

}  // namespace engine
