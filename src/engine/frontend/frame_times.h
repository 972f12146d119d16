// The main-thread cost of every frame, written as the run goes: one line per frame,
// "frame-number milliseconds", frames counted from 1 and milliseconds with three decimals. A
// front end counts the work of a frame together with the input events or script commands it
// handled before that frame, and stops counting around what is not the editor's work (waiting
// for the next frame, a screenshot). Read from a steady clock, which tests replace. Main thread
// only.
#pragma once

#include <functional>
#include <ostream>

namespace engine {

class FrameTimes {
 public:
  // Seconds from a clock that never goes back; only differences are used.
  using Now = std::function<double()>;
  static double SteadySeconds();

  // Lines go to `out`, which must outlive this object. Counting is stopped until Resume().
  explicit FrameTimes(std::ostream& out, Now now = &SteadySeconds);

  // From now on the time counts toward the frame being made.
  void Resume();
  // Until Resume(), the time belongs to no frame.
  void Pause();
  bool counting() const { return counting_; }
  // Ends a frame: writes its line with the time counted since the previous frame ended. The
  // writing itself is not counted.
  void EndFrame();
  int frames() const { return frames_; }

 private:
  std::ostream& out_;
  Now now_;
  bool counting_ = false;
  double since_ = 0;    // when counting last resumed
  double counted_ = 0;  // seconds counted for the frame being made, up to since_
  int frames_ = 0;
};

// Stops a FrameTimes from counting for its lifetime; does nothing for a null one.
class UncountedScope {
 public:
  explicit UncountedScope(FrameTimes* times)
      : times_(times && times->counting() ? times : nullptr) {
    if (times_) times_->Pause();
  }
  ~UncountedScope() {
    if (times_) times_->Resume();
  }
  UncountedScope(const UncountedScope&) = delete;
  UncountedScope& operator=(const UncountedScope&) = delete;

 private:
  FrameTimes* times_;
};

}  // namespace engine
