// The frame clock: time as the frame loop sees it, advanced only by the loop once per frame, so
// tests drive it by hand and never sleep or read the wall clock. Also the frame-rate target a
// window front end paces its frames to. Main thread only.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
 public:
  // Starts a new frame that covers `dt` seconds of real time. A negative or non-finite `dt`
  // counts as 0: the clock never runs backwards, and one bad reading must not poison every later
  // time comparison.
  void Advance(double dt);

  // Scaled seconds since start, at the beginning of the current frame.
  double time() const { return time_; }
  // Scaled seconds of the current frame.
  float deltaTime() const { return delta_; }
  double unscaledTime() const { return unscaled_time_; }
  float unscaledDeltaTime() const { return unscaled_delta_; }
  // The current frame, counted from 1; 0 before the first frame.
  int64_t frameCount() const { return frames_; }

  // Factor from real to scaled time (1 by default, 0 pauses scaled time). Negative or non-finite
  // values count as 0.
  float timeScale() const { return scale_; }
  void SetTimeScale(float scale);

 private:
  double time_ = 0;
  double unscaled_time_ = 0;
  float delta_ = 0;
  float unscaled_delta_ = 0;
  int64_t frames_ = 0;
  float scale_ = 1;
};

// How fast a window front end runs its frames. The app asks for 100 frames per second; zero or
// a negative value (conventionally -1) means as fast as possible.
struct FrameRateTarget {
  int framesPerSecond = -1;

  bool unlimited() const { return framesPerSecond <= 0; }
  // Seconds per frame; 0 when unlimited.
  double period() const;
  // Seconds the front end should wait before starting the next frame, given when the previous
  // frame started and the time now, both read from its own monotonic clock. Never negative.
  double WaitBeforeNextFrame(double lastFrameStart, double now) const;
};

}  // namespace engine
