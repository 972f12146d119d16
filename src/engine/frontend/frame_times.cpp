// Per-frame time accounting; see frame_times.h. Main thread only.
#include "engine/frontend/frame_times.h"

#include <charconv>
#include <chrono>
#include <string>

namespace engine {

double FrameTimes::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

FrameTimes::FrameTimes(std::ostream& out, Now now) : out_(out), now_(std::move(now)) {}

void FrameTimes::Resume() {
  if (counting_) return;
  since_ = now_();
  counting_ = true;
}

void FrameTimes::Pause() {
  if (!counting_) return;
  counted_ += now_() - since_;
  counting_ = false;
}

void FrameTimes::EndFrame() {
  double seconds = counted_;
  if (counting_) seconds += now_() - since_;
  ++frames_;
  // Formatted by hand: the locale must not turn the decimal point into a comma.
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, frames_).ptr;
  *end++ = ' ';
  end = std::to_chars(end, buf + sizeof buf - 1, seconds * 1000.0, std::chars_format::fixed, 3).ptr;
  *end++ = '\n';
  out_.write(buf, end - buf);
  counted_ = 0;
  if (counting_) since_ = now_();
}

}  // namespace engine
