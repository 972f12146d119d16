// Per-frame phase bookkeeping of touches. Main thread only.
#include "engine/input/input.h"

#include <algorithm>
#include <set>

namespace engine {

namespace {

float PressureOf(float fed) {
  return fed > 0 ? std::min(fed, 1.0f) : kNoPressure;
}

}  // namespace

void Input::FeedTouchDown(int id, Vec2 p, float pressure) {
  touch_events_.push_back({Kind::Down, id, p, false, PressureOf(pressure)});
}
void Input::FeedTouchMove(int id, Vec2 p, float pressure) {
  touch_events_.push_back({Kind::Move, id, p, false, PressureOf(pressure)});
}
void Input::FeedTouchUp(int id) {
  touch_events_.push_back({Kind::Up, id, {}, false, 0});
}
void Input::FeedMouseMove(Vec2 p) {
  other_events_.push_back({Kind::MouseMove, 0, p, false, 0});
}
void Input::FeedMouseButton(int b, bool down) {
  other_events_.push_back({Kind::MouseButton, b, {}, down, 0});
}
void Input::FeedMouseWheel(float d) {
  other_events_.push_back({Kind::Wheel, 0, {}, false, d});
}
void Input::FeedKey(Key k, bool down) {
  other_events_.push_back({Kind::Key, int(k), {}, down, 0});
}

const Touch* Input::FindTouch(int id) const {
  for (auto& t : touches_)
    if (t.fingerId == id) return &t;
  return nullptr;
}

bool Input::Quiet() const {
  return touch_events_.empty() && other_events_.empty() && touches_.empty() && !mouse_down_[0] &&
         !mouse_down_[1] && !mouse_down_[2];
}

void Input::BeginFrame() {
  text_ = std::move(pending_text_);
  pending_text_.clear();
  // Fingers lifted in the previous frame are gone now.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }

  // Each finger takes at most one change of phase per frame (so a press and a release queued
  // together are still seen as two frames); the moves that follow a finger's press or move in
  // the queue merge into it, also when other fingers' events come between (the fingers of a
  // pinch arrive interleaved). Once one event of a finger waits, all its later ones wait too.
  std::set<int> handled, waiting;
  std::deque<Event> rest;
  while (!touch_events_.empty()) {
    Event e = touch_events_.front();
    touch_events_.pop_front();
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == e.id; });
    if (handled.count(e.id) && !waiting.count(e.id) && e.kind == Kind::Move &&
        it != touches_.end() && it->phase != TouchPhase::Ended) {
      if (it->phase != TouchPhase::Began)  // moved before its first frame: still just pressed
        it->deltaPosition = it->deltaPosition + (e.pos - it->position);
      it->position = e.pos;
      it->pressure = e.value;
      continue;
    }
    if (handled.count(e.id)) {
      waiting.insert(e.id);
      rest.push_back(e);
      continue;
    }
    switch (e.kind) {
      case Kind::Down:
        if (it != touches_.end()) {  // a repeated press of a held finger: treat as a move
          it->deltaPosition = e.pos - it->position;
          it->position = e.pos;
          it->pressure = e.value;
          it->phase = TouchPhase::Moved;
        } else {
          touches_.push_back({e.id, e.pos, {}, TouchPhase::Began, e.value});
        }
        break;
      case Kind::Move:
        if (it == touches_.end()) continue;  // a move of a finger that is not down
        it->pressure = e.value;
        if (it->phase == TouchPhase::Began) {
          it->position = e.pos;  // moved before its first frame: still just pressed
        } else {
          it->deltaPosition = it->deltaPosition + (e.pos - it->position);
          it->position = e.pos;
          it->phase = TouchPhase::Moved;
        }
        break;
      case Kind::Up:
        if (it == touches_.end()) continue;
        it->phase = TouchPhase::Ended;
        break;
      default:
        break;
    }
    handled.insert(e.id);
  }
  touch_events_ = std::move(rest);

  for (int b = 0; b < 3; ++b) mouse_pressed_[b] = mouse_released_[b] = false;
  for (int k = 0; k < int(Key::Count); ++k) keys_pressed_[k] = false;
  wheel_ = 0;
  while (!other_events_.empty()) {
    Event e = other_events_.front();
    other_events_.pop_front();
    switch (e.kind) {
      case Kind::MouseMove:
        mouse_position_ = e.pos;
        break;
      case Kind::MouseButton:
        if (e.id < 0 || e.id > 2) break;
        if (e.down && !mouse_down_[e.id]) mouse_pressed_[e.id] = true;
        if (!e.down && mouse_down_[e.id]) mouse_released_[e.id] = true;
        mouse_down_[e.id] = e.down;
        break;
      case Kind::Wheel:
        wheel_ += e.value;
        break;
      case Kind::Key:
        if (e.id <= 0 || e.id >= int(Key::Count)) break;
        if (e.down && !keys_[e.id]) keys_pressed_[e.id] = true;
        keys_[e.id] = e.down;
        break;
      default:
        break;
    }
  }
}

}  // namespace engine
