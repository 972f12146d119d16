// SDL events → engine input feeds, and the letterbox mapping. Main thread only.
#include "engine/frontend/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

Key KeyOf(SDL_Keycode sym) {
  static constexpr std::pair<SDL_Keycode, Key> kKeys[] = {
      {SDLK_z, Key::Z},
      {SDLK_y, Key::Y},
      {SDLK_s, Key::S},
      {SDLK_o, Key::O},
      {SDLK_q, Key::Q},
      {SDLK_LEFT, Key::Left},
      {SDLK_RIGHT, Key::Right},
      {SDLK_UP, Key::Up},
      {SDLK_DOWN, Key::Down},
      {SDLK_PAGEUP, Key::PageUp},
      {SDLK_PAGEDOWN, Key::PageDown},
      {SDLK_SPACE, Key::Space},
      {SDLK_ESCAPE, Key::Escape},
      {SDLK_RETURN, Key::Return},
      {SDLK_KP_ENTER, Key::Return},
      {SDLK_BACKSPACE, Key::Backspace},
      {SDLK_DELETE, Key::Delete},
  };
  for (const auto& [code, key] : kKeys)
    if (code == sym) return key;
  return Key::Unknown;
}

// SDL's button numbers to the engine's (0 left, 1 right, 2 middle); -1 for the others.
int ButtonOf(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

SdlInputTranslator::SdlInputTranslator(Input& input, int logicalWidth, int logicalHeight)
    : input_(input), logical_w_(std::max(1, logicalWidth)), logical_h_(std::max(1, logicalHeight)) {
  SetSizes(logical_w_, logical_h_, logical_w_, logical_h_);
}

void SdlInputTranslator::SetSizes(int windowWidth, int windowHeight, int outputWidth,
                                  int outputHeight) {
  window_w_ = std::max(0, windowWidth);
  window_h_ = std::max(0, windowHeight);
  output_w_ = std::max(0, outputWidth);
  output_h_ = std::max(0, outputHeight);
  double scale = std::min(double(output_w_) / logical_w_, double(output_h_) / logical_h_);
  // Whole output pixels, so that what is drawn and what is hit are the same rectangle.
  int w = std::min(output_w_, int(std::lround(logical_w_ * scale)));
  int h = std::min(output_h_, int(std::lround(logical_h_ * scale)));
  box_ = {(output_w_ - w) / 2, (output_h_ - h) / 2, w, h};
}

Vec2 SdlInputTranslator::OutputToLogical(double ox, double oy, bool* inside) const {
  if (box_.w <= 0 || box_.h <= 0) {  // a minimised window shows no screen
    if (inside) *inside = false;
    return {};
  }
  double lx = (ox - box_.x) * logical_w_ / box_.w;
  double ly = logical_h_ - (oy - box_.y) * logical_h_ / box_.h;
  if (inside) *inside = lx >= 0 && lx <= logical_w_ && ly >= 0 && ly <= logical_h_;
  return {float(std::clamp(lx, 0.0, double(logical_w_))),
          float(std::clamp(ly, 0.0, double(logical_h_)))};
}

Vec2 SdlInputTranslator::WindowToLogical(Vec2 p, bool* inside) const {
  if (window_w_ <= 0 || window_h_ <= 0) {
    if (inside) *inside = false;
    return {};
  }
  return OutputToLogical(double(p.x) * output_w_ / window_w_, double(p.y) * output_h_ / window_h_,
                         inside);
}

Vec2 SdlInputTranslator::NormalizedToLogical(Vec2 n, bool* inside) const {
  return OutputToLogical(double(n.x) * output_w_, double(n.y) * output_h_, inside);
}

Vec2 SdlInputTranslator::LogicalToWindow(Vec2 l) const {
  if (output_w_ <= 0 || output_h_ <= 0) return {};
  double ox = box_.x + double(l.x) * box_.w / logical_w_;
  double oy = box_.y + (logical_h_ - double(l.y)) * box_.h / logical_h_;
  return {float(ox * window_w_ / output_w_), float(oy * window_h_ / output_h_)};
}

int SdlInputTranslator::TakeFingerId(Vec2 at, float pressure) {
  int id = 0;
  while (held_.count(id)) ++id;
  held_[id] = {at, pressure};
  return id;
}

void SdlInputTranslator::FreeFingerId(int id) {
  held_.erase(id);
}

void SdlInputTranslator::MoveFinger(int id, Vec2 p, float pressure) {
  auto it = held_.find(id);
  if (it == held_.end() || it->second.at == p) return;
  it->second = {p, pressure};
  input_.FeedTouchMove(id, p, pressure);
}

bool SdlInputTranslator::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The mouse's own twin of a mouse drag: the mouse events already carry it.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
      size_t before = fingers_.size();
      if (e.type == SDL_FINGERDOWN) {
        OnFingerDown(e.tfinger);
        return fingers_.size() != before;
      }
      if (!fingers_.count({e.tfinger.touchId, e.tfinger.fingerId})) return false;
      if (e.type == SDL_FINGERMOTION)
        OnFingerMove(e.tfinger);
      else
        OnFingerUp(e.tfinger);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A real touch's mouse twin: the finger events already carry it.
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      OnMouseButton(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      OnMouseMotion(e.motion);
      return true;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches == 0) return false;
      input_.FeedMouseWheel(float(notches));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Held keys repeat; the tools act on presses, so a held arrow turns one page.
      if (e.key.repeat) return false;
      OnKey(e.key, e.type == SDL_KEYDOWN);
      return true;
    case SDL_TEXTINPUT:  // typed text, and what an input method commits
      input_.FeedText(e.text.text);
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        ReleaseAll();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void SdlInputTranslator::OnFingerDown(const SDL_TouchFingerEvent& f) {
  bool inside = false;
  Vec2 p = NormalizedToLogical({f.x, f.y}, &inside);
  auto key = std::make_pair(std::int64_t(f.touchId), std::int64_t(f.fingerId));
  auto it = fingers_.find(key);
  if (it != fingers_.end()) {  // a second press of a finger already down: it moved there
    MoveFinger(it->second, p, f.pressure);
    return;
  }
  if (!inside) return;  // a press on the bars does not touch the screen
  int id = TakeFingerId(p, f.pressure);
  fingers_[key] = id;
  input_.FeedTouchDown(id, p, f.pressure);
}

void SdlInputTranslator::OnFingerMove(const SDL_TouchFingerEvent& f) {
  int id = fingers_.at({f.touchId, f.fingerId});
  MoveFinger(id, NormalizedToLogical({f.x, f.y}), f.pressure);
}

void SdlInputTranslator::OnFingerUp(const SDL_TouchFingerEvent& f) {
  auto it = fingers_.find({f.touchId, f.fingerId});
  int id = it->second;
  // The last position first, so a lift that ends off the screen still ends at its edge. Its
  // pressure is the last move's: the lift itself is reported as the finger leaving (no pressure).
  MoveFinger(id, NormalizedToLogical({f.x, f.y}), held_.at(id).pressure);
  input_.FeedTouchUp(id);
  fingers_.erase(it);
  FreeFingerId(id);
}

void SdlInputTranslator::OnMouseButton(const SDL_MouseButtonEvent& b, bool down) {
  bool inside = false;
  Vec2 p = WindowToLogical({float(b.x), float(b.y)}, &inside);
  input_.FeedMouseMove(p);
  int button = ButtonOf(b.button);
  if (button < 0) return;
  if (down) {
    if (!inside || buttons_down_[button]) return;  // a press on the bars is no press
    buttons_down_[button] = true;
    input_.FeedMouseButton(button, true);
    if (button == 0) {
      // A mouse reports no pressure: it draws at the pen's full width.
      mouse_finger_ = TakeFingerId(p, kNoPressure);
      input_.FeedTouchDown(mouse_finger_, p);
    }
    return;
  }
  // Only releases of presses that were fed: a press on the bars released on the screen is nothing.
  if (!buttons_down_[button]) return;
  buttons_down_[button] = false;
  if (button == 0 && mouse_finger_ >= 0) {
    MoveFinger(mouse_finger_, p, kNoPressure);
    input_.FeedTouchUp(mouse_finger_);
    FreeFingerId(mouse_finger_);
    mouse_finger_ = -1;
  }
  input_.FeedMouseButton(button, false);
}

void SdlInputTranslator::OnMouseMotion(const SDL_MouseMotionEvent& m) {
  Vec2 p = WindowToLogical({float(m.x), float(m.y)});
  input_.FeedMouseMove(p);
  if (mouse_finger_ >= 0) MoveFinger(mouse_finger_, p, kNoPressure);
}

void SdlInputTranslator::OnKey(const SDL_KeyboardEvent& k, bool down) {
  // Command on a Mac keyboard does what Ctrl does elsewhere.
  bool ctrl = (k.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  bool shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  input_.FeedKeyEvent(KeyOf(k.keysym.sym), down, ctrl, shift);
}

void SdlInputTranslator::ReleaseAll() {
  for (auto& [key, id] : fingers_) {
    input_.FeedTouchUp(id);
    FreeFingerId(id);
  }
  fingers_.clear();
  if (mouse_finger_ >= 0) {
    input_.FeedTouchUp(mouse_finger_);
    FreeFingerId(mouse_finger_);
    mouse_finger_ = -1;
  }
  for (int b = 0; b < 3; ++b) {
    if (buttons_down_[b]) input_.FeedMouseButton(b, false);
    buttons_down_[b] = false;
  }
  input_.SetModifiers(false, false);
}

}  // namespace engine
