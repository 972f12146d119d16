// The one pointer model the tools read: touches (id, phase, position in logical screen pixels,
// origin at the bottom left, and the pressure where the device reports one), mouse buttons and
// wheel, and a few keys. Front ends and scripts feed events; they take effect at the next frame.
// Main thread only.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/base/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// The pressure of a touch from a device that reports none (a mouse).
inline constexpr float kNoPressure = -1;

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
  // How hard the finger or pen presses, in (0, 1], or kNoPressure. A lift keeps the pressure of
  // the last move: devices report the lift itself at no pressure.
  float pressure = kNoPressure;
  bool hasPressure() const { return pressure > 0; }
};

enum class Key {
  Unknown,
  Z,
  Y,
  S,
  O,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Space,
  Escape,
  Return,
  Backspace,
  Delete,
  Q,
  Count
};

class Input {
 public:
  // ----- feeding (front ends and scripts) -----
  // `pressure` is the device's 0..1 (clamped), or kNoPressure; a pressure of 0 counts as none
  // (devices without a sensor may report it).
  void FeedTouchDown(int fingerId, Vec2 position, float pressure = kNoPressure);
  void FeedTouchMove(int fingerId, Vec2 position, float pressure = kNoPressure);
  void FeedTouchUp(int fingerId);
  void FeedMouseMove(Vec2 position);
  void FeedMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
  void FeedMouseWheel(float delta);
  void FeedKey(Key key, bool down);
  void SetModifiers(bool ctrl, bool shift) { ctrl_ = ctrl, shift_ = shift; }
  // One key event as a keyboard gives it (the window's and a script's `key`): the modifiers held
  // at the event take effect at once, the key (unless Unknown, as a modifier key itself is) at
  // the next frame.
  void FeedKeyEvent(Key key, bool down, bool ctrl, bool shift) {
    SetModifiers(ctrl, shift);
    if (key != Key::Unknown) FeedKey(key, down);
  }
  // Typed or composed (input method) text, UTF-8; "\n" is a line break.
  void FeedText(const std::string& text) { pending_text_ += text; }

  // Applies the queued events: called once at the start of every frame.
  void BeginFrame();

  // ----- reading (tools) -----
  int touchCount() const { return int(touches_.size()); }
  const Touch& GetTouch(int i) const { return touches_.at(i); }
  const std::vector<Touch>& touches() const { return touches_; }
  // A finger that is down, or lifted in this frame.
  const Touch* FindTouch(int fingerId) const;

  Vec2 mousePosition() const { return mouse_position_; }
  bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouse_down_[b]; }
  bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouse_pressed_[b]; }
  bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouse_released_[b]; }
  float mouseScrollDelta() const { return wheel_; }
  bool GetKey(Key k) const { return keys_[int(k)]; }
  bool GetKeyDown(Key k) const { return keys_pressed_[int(k)]; }
  bool ctrl() const { return ctrl_; }
  bool shift() const { return shift_; }
  // The text that arrived for this frame.
  const std::string& textInput() const { return text_; }
  // A text field has the focus: the front end delivers text input (and a phone shows its
  // keyboard) only meanwhile.
  bool textInputActive = false;
  // True when nothing is queued, no finger is down and no button held: the frame loop may idle.
  bool Quiet() const;

 private:
  enum class Kind { Down, Move, Up, MouseMove, MouseButton, Wheel, Key };
  struct Event {
    Kind kind;
    int id = 0;
    Vec2 pos;
    bool down = false;
    float value = 0;
  };
  std::deque<Event> touch_events_;
  std::deque<Event> other_events_;
  std::vector<Touch> touches_;
  Vec2 mouse_position_;
  bool mouse_down_[3] = {}, mouse_pressed_[3] = {}, mouse_released_[3] = {};
  float wheel_ = 0;
  bool keys_[int(Key::Count)] = {}, keys_pressed_[int(Key::Count)] = {};
  bool ctrl_ = false, shift_ = false;
  std::string pending_text_, text_;
};

}  // namespace engine
