// The headless front end: runs the same frame loop as the window at a fixed 0.01 s per frame,
// driven by a script or by test code, and writes screenshots. Supports: touches (down, move, up,
// straight drags), taps on interface objects by name, keys, operations called by name on
// "Main Camera", frame stepping and PNG screenshots of the composed screen. Main thread only.
//
// Runs are deterministic: before every frame the driver waits until all background work started
// so far (fill workers, page writes and their commits, saving, play decode workers, export
// encoding, GIF decoding) has finished or waits for the main thread (engine/platform/
// background_work.h), so a script sees after N frames what a window shows after N frames at its
// normal speed, on an idle machine and on a busy one alike. The wait is not counted in the frame
// times; a script also waits at its end, so that what the work writes does not depend on how
// far it got when the program ends. Work that does not settle within the timeout (60 s) stops
// the run: no more frames are stepped, stuckWork() names it and a script ends with exit status 3.
//
// Script commands, one a line ('#' starts a comment):
//   down ID X Y [P] | move ID X Y [P]      touch events, with the pressure P (0..1] of a
//   up ID                                  finger or pen that reports one (none: as a mouse);
//                                          they take effect at the next frame
//   frame [N]                              step N frames (default 1)
//   drag ID X1 Y1 X2 Y2 N [P1 [P2]]        down, N frames moving in a straight line, up; then
//                                          the frames that show the lift and the finger gone;
//                                          the pressure goes from P1 to P2 (P1 throughout
//                                          without P2)
//   tap NAME | tap A/B/C                   press and release (one frame each) at the centre of
//                                          the interface object NAME, or of the object a path
//                                          names: B anywhere under the object named A, C
//                                          anywhere under that B (see FindInterfaceObject)
//   dragui NAME DX DY N                    press at the centre of the interface object NAME
//                                          (or path), move by (DX, DY) over N frames, release
//   type TEXT...                           the rest of the line as text input for the focused
//                                          field ("\\n" is a line break)
//   key [ctrl+][shift+]NAME                a key pressed (one frame) and released (one frame)
//                                          as the window feeds it, modifiers included; NAME is
//                                          z y s o left right up down pageup pagedown space
//                                          esc return backspace delete
//   wait                                   waits for the background work now, as before a frame
//                                          (no frame is stepped)
//   call OPERATION [ARG ...]               an operation by name on "Main Camera"
//   screenshot PATH                        the composed screen as a PNG, top row first
// Coordinates are logical screen pixels with the origin at the bottom left. A script that starts
// before the first frame first runs that frame, so that the scene has started. With frame times
// attached, every frame's line counts the commands run since the frame before it; a screenshot's
// cost is left out. A script's mistakes (an unknown command, key or name, a bad number) end it
// with exit status 2 and the line number.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frontend/frame_times.h"
#include "engine/platform/background_work.h"

namespace engine {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(Engine& engine, double frameSeconds = 0.01);

  void Frame(int n = 1);
  void Down(int id, Vec2 p, float pressure = kNoPressure) {
    engine_.input().FeedTouchDown(id, p, pressure);
  }
  void Move(int id, Vec2 p, float pressure = kNoPressure) {
    engine_.input().FeedTouchMove(id, p, pressure);
  }
  void Up(int id) { engine_.input().FeedTouchUp(id); }
  // The pressure goes linearly from `pressureFrom` at the press to `pressureTo` at the last move
  // (kNoPressure for both: none, as a mouse drags).
  void Drag(int id, Vec2 from, Vec2 to, int steps, float pressureFrom = kNoPressure,
            float pressureTo = kNoPressure);
  // False when there is no active interface object of that name or path; `error` (may be null)
  // then says why.
  bool Tap(const std::string& nameOrPath, std::string* error = nullptr);
  // Presses at the centre of the object, moves by `delta` in `steps` frames and releases (one
  // frame each): how a script drags a handle. False, as Tap, when there is no such object.
  bool DragUI(const std::string& nameOrPath, Vec2 delta, int steps, std::string* error = nullptr);
  std::optional<Vec2> CenterOf(const std::string& nameOrPath, std::string* error = nullptr) const;
  // The object a name or a path names. A plain name is the first active object of that name. In
  // a path "A/B/C" every step must name exactly one active object: A in the whole scene, B among
  // the descendants of A, C among those of B. Null when a step finds none or more than one;
  // `error` (may be null) names the step.
  SceneObject* FindInterfaceObject(const std::string& nameOrPath,
                                   std::string* error = nullptr) const;
  // False when "Main Camera" has no such operation.
  bool Call(const std::string& op, const Args& args = {});
  // A key combination such as "space", "ctrl+z" or "ctrl+shift+z": pressed for one frame and
  // released for one, fed as the window feeds it (the modifier keys' own events included).
  // False, and nothing fed, for a name it does not know; `error` (may be null) says why.
  bool Key(const std::string& combination, std::string* error = nullptr);

  // Waits until the background work started so far has finished or waits for the main thread:
  // what every frame does first. False when it did not within the timeout; the driver is then
  // stuck and steps no more frames.
  bool WaitForBackgroundWork();
  // How long one wait may take before the run counts as stuck.
  void SetBackgroundTimeout(std::chrono::milliseconds timeout) { background_timeout_ = timeout; }
  // Off, frames go on as in a window, the background work beside them (the benchmarks measure
  // frames so); WaitForBackgroundWork() still waits. On by default.
  void SetWaitForBackgroundWork(bool on);
  // Empty, or the message of the wait that got stuck, naming the work still busy.
  const std::string& stuckWork() const { return stuck_; }

  // The composed screen: straight RGBA, bottom row first.
  std::vector<Color32> ScreenPixels() const;
  // Hands the composed screen to the screenshot sink (by default: a PNG file at `path`).
  bool Screenshot(const std::string& path) const;
  // Where screenshots go instead of PNG files: the pixels as ScreenPixels() gives them; false
  // when the picture could not be kept. An empty sink brings the PNG files back.
  using ScreenshotSink = std::function<bool(
      const std::string& path, const std::vector<Color32>& pixels, int width, int height)>;
  void SetScreenshotSink(ScreenshotSink sink) { screenshot_sink_ = std::move(sink); }

  // Writes a line per frame from now on into `times` (may be null: none), which counts from
  // now on; it must outlive the driver or be detached.
  void SetFrameTimes(FrameTimes* times);

  // Runs a script; 0 when it ran to the end, 2 on an error (written to `err` with the line
  // number), 3 when background work got stuck (named in `err`). Relative screenshot paths are
  // taken from `baseDir` when it is given.
  int RunScript(const std::string& text, std::ostream& err, const std::string& baseDir = {});
  // The end of a run: asks the engine to quit and steps frames until the work that must end
  // first has (Engine::quitMustWait), then waits for the background work. 0, or 3 when that
  // work did not end within the background timeout (written to `err`).
  int EndRun(std::ostream& err);

 private:
  Engine& engine_;
  double frame_seconds_;
  ScreenshotSink screenshot_sink_;
  FrameTimes* frame_times_ = nullptr;
  std::optional<background_work::SettlingScope> settling_{std::in_place};
  std::chrono::milliseconds background_timeout_{60000};
  std::string stuck_;
};

}  // namespace engine
