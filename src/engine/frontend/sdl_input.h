// Turns SDL's input events into the engine's pointer model: real fingers and the mouse both become
// touches in logical screen pixels (origin at the bottom left) — a finger (or a pen SDL reports as
// one) with the pressure SDL gives, the mouse with none — the mouse state and wheel are fed
// as well, and the few keys the tools know become engine keys. Also owns the letterbox mapping
// between the window and the logical screen, which the window uses to draw. Pure translation: it
// needs no window and never queries SDL's state. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <utility>

#include "engine/input/input.h"

namespace engine {

// Where the logical screen sits in the renderer's output, in output pixels.
struct LetterboxRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const LetterboxRect&, const LetterboxRect&) = default;
};

class SdlInputTranslator {
 public:
  // Until SetSizes is called the window and output are taken to be the logical size.
  SdlInputTranslator(Input& input, int logicalWidth, int logicalHeight);

  // The window's size in points (mouse coordinates are in points) and the renderer's output size
  // in pixels (larger on high-DPI screens). Recomputes the letterbox.
  void SetSizes(int windowWidth, int windowHeight, int outputWidth, int outputHeight);

  // Feeds one event to the input. Returns true when the event was an input event that was used;
  // false for anything else, including dropped synthesized twins and presses off the screen.
  bool Translate(const SDL_Event& e);

  // Lifts every finger and button held: after the window loses focus their releases may never
  // arrive, and a finger left down would keep drawing.
  void ReleaseAll();

  // The logical screen scaled to fit the output and centred (black bars around it).
  const LetterboxRect& letterbox() const { return box_; }

  // A window point (in points) to the logical screen, clamped to the screen; `inside` tells
  // whether the point was on the screen (the edges count as on it).
  Vec2 WindowToLogical(Vec2 windowPoint, bool* inside = nullptr) const;
  // The same for a finger position normalised to the window (0..1 on both axes).
  Vec2 NormalizedToLogical(Vec2 normalized, bool* inside = nullptr) const;
  // A logical screen point to a window point (the inverse of WindowToLogical on the screen).
  Vec2 LogicalToWindow(Vec2 logical) const;

  int logicalWidth() const { return logical_w_; }
  int logicalHeight() const { return logical_h_; }

 private:
  Vec2 OutputToLogical(double ox, double oy, bool* inside) const;
  int TakeFingerId(Vec2 at, float pressure);
  void FreeFingerId(int id);
  // Feeds a move only when the finger really moved: a repeated position would show as a move
  // (and a second finger that moves takes a stroke away), so a change of pressure alone waits
  // for the next move.
  void MoveFinger(int id, Vec2 p, float pressure);

  void OnFingerDown(const SDL_TouchFingerEvent& f);
  void OnFingerMove(const SDL_TouchFingerEvent& f);
  void OnFingerUp(const SDL_TouchFingerEvent& f);
  void OnMouseButton(const SDL_MouseButtonEvent& b, bool down);
  void OnMouseMotion(const SDL_MouseMotionEvent& m);
  void OnKey(const SDL_KeyboardEvent& k, bool down);

  Input& input_;
  int logical_w_, logical_h_;
  int window_w_, window_h_, output_w_, output_h_;
  LetterboxRect box_;

  // SDL finger ids are only unique within one touch device, so fingers are keyed by both.
  std::map<std::pair<std::int64_t, std::int64_t>, int> fingers_;
  struct Held {
    Vec2 at;         // the last fed position
    float pressure;  // the last fed pressure
  };
  std::map<int, Held> held_;  // by engine finger id
  int mouse_finger_ = -1;     // the engine finger id of the held left button, or -1
  bool buttons_down_[3] = {};
};

}  // namespace engine
