// The headless front end: runs the same frame loop as the window at a fixed 0.01 s per frame,
// driven by a script or by test code, and writes screenshots. Supports: touches (down, move, up,
// straight drags), taps on interface objects by name, operations called by name on
// "Main Camera", frame stepping and PNG screenshots of the composed screen. Main thread only.
//
// Script commands, one a line ('#' starts a comment):
//   down ID X Y | move ID X Y | up ID      touch events; they take effect at the next frame
//   frame [N]                              step N frames (default 1)
//   drag ID X1 Y1 X2 Y2 N                  down, N frames moving in a straight line, up; then
//                                          the frames that show the lift and the finger gone
//   tap NAME | tap A/B/C                   press and release (one frame each) at the centre of
//                                          the interface object NAME, or of the object a path
//                                          names: B anywhere under the object named A, C
//                                          anywhere under that B (see FindInterfaceObject)
//   dragui NAME DX DY N                    press at the centre of the interface object NAME
//                                          (or path), move by (DX, DY) over N frames, release
//   type TEXT...                           the rest of the line as text input for the focused
//                                          field ("\\n" is a line break)
//   call OPERATION [ARG ...]               an operation by name on "Main Camera"
//   screenshot PATH                        the composed screen as a PNG, top row first
// Coordinates are logical screen pixels with the origin at the bottom left. A script that starts
// before the first frame first runs that frame, so that the scene has started. With frame times
// attached, every frame's line counts the commands run since the frame before it; a screenshot's
// cost is left out.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frontend/frame_times.h"

namespace engine {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(Engine& engine, double frameSeconds = 0.01);

  void Frame(int n = 1);
  void Down(int id, Vec2 p) { engine_.input().FeedTouchDown(id, p); }
  void Move(int id, Vec2 p) { engine_.input().FeedTouchMove(id, p); }
  void Up(int id) { engine_.input().FeedTouchUp(id); }
  void Drag(int id, Vec2 from, Vec2 to, int steps);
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
  // number). Relative screenshot paths are taken from `baseDir` when it is given.
  int RunScript(const std::string& text, std::ostream& err, const std::string& baseDir = {});

 private:
  Engine& engine_;
  double frame_seconds_;
  ScreenshotSink screenshot_sink_;
  FrameTimes* frame_times_ = nullptr;
};

}  // namespace engine
