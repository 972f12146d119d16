// The window front end: runs the engine's frame loop in a desktop window through SDL2 and shows
// the composed logical screen scaled to fit, letterboxed. Main thread only (SDL's video calls
// must come from the thread that initialised it).
//
// Supports:
//   - mouse as one finger (left button drags like a touch), plus mouse buttons and wheel state
//   - real multi-finger touch screens (fingers numbered like a phone's, lowest free id first)
//   - the synthesized touch/mouse twins SDL generates are dropped, never counted twice
//   - keys: Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, arrows, PageUp/PageDown, Space, Escape, Return,
//     Backspace, Delete, S, O, with Ctrl and Shift as modifiers (Command counts as Ctrl)
//   - high-DPI outputs (buffers sized from the renderer's output, not the window)
//   - resizable window; the logical screen stays at its size and is scaled, centred, black bars
//   - partial texture uploads: only the screen rectangles changed in a frame are copied
//   - accelerated renderer when there is one, the software renderer otherwise
//   - frame pacing to Engine::targetFrameRate, or vsync when it is 0 or less
//   - screen saver inhibited while Engine::neverSleep is set
//   - text input off unless a text field has the focus (Input::textInputActive); typed and
//     input-method text arrives as Input::FeedText
//   - sound through SDL's audio device (sdl_audio.h), opened at the first play with a sound
//   - frame times: each frame's events, step, upload and present, without the waits that pace
//     the loop (the sleep to the frame-rate target, or the vsync present)
// Not supported (yet): showing an input method's text while it is composed, pen pressure, gamepads, several windows.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/frontend/frame_times.h"

namespace engine {

struct WindowOptions {
  std::string title = "Pomelu";
  // The window's size in points; 0 fits the desktop's usable area (about 90 % of its height).
  int width = 0, height = 0;
  // Stops after this many frames when above 0 (for smoke runs); 0 runs until quit.
  int maxFrames = 0;
  // Receives a line per frame when set; it must outlive the call.
  FrameTimes* frameTimes = nullptr;
};

// Opens the window and runs frames until the window is closed or the engine asks to quit.
// Returns 0 then, or 1 (after one message on stderr) when there is no display to open it on.
int RunWindow(Engine& engine, const WindowOptions& options);

// Starts or stops SDL's text input: on only while a text field has focus, since with it on every
// key press also arrives as text, and on a phone it raises the on-screen keyboard.
void SetTextInputActive(bool active);

}  // namespace engine
