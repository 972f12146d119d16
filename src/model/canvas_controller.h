// The one input path of the canvas tools. Each frame the controller turns the touches into press,
// move and release for the tool of the current state, and applies the one gate of them all: a
// press over the interface or while a picture handle is held starts nothing (it only marks
// `isTouchUI`), and two fingers hand the canvas to the canvas gesture (`canvasOp`), which returns
// to the tool when they lift. When a tool's gesture begins and ends and what a second finger does
// to it are in the tool's row of tool facts (CanvasInput, tool_facts.h). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/input/input.h"
#include "model/editor_context.h"
#include "model/tool_facts.h"
#include "model/tool_state.h"

namespace pomelu {

// A tool that works on the canvas with one finger, as the controller drives it.
class CanvasTool {
 public:
  virtual ~CanvasTool() = default;
  // A gesture begins with `t`, a finger on the canvas past the gate.
  virtual void Press(const engine::Touch& t) = 0;
  // Every later frame of the gesture, with its finger (also while it rests).
  virtual void Move(const engine::Touch&) {}
  // The gesture ends; `t` is its finger as last seen.
  virtual void Release(const engine::Touch&) {}
  // The gesture is taken away before its end (a second finger, or the tool's state was left):
  // whatever it has made so far goes.
  virtual void Cancel() {}
};

class CanvasController {
 public:
  explicit CanvasController(EditorContext& ctx) : ctx_(ctx) {}
  CanvasController(const CanvasController&) = delete;
  CanvasController& operator=(const CanvasController&) = delete;

  // `tool` takes the canvas touches in `home` and in every state whose row names `home` as its
  // tool's (the pen's `draw`): the controller gives those states their handler in ctx.states.
  void Add(State home, CanvasTool& tool);
  // One frame of `tool`, as its states' handler runs it.
  void Frame(CanvasTool& tool);
  // A gesture is in progress: pressed, not yet released or cancelled.
  bool InGesture() const { return owner_ != nullptr; }

 private:
  // The handler of a tool's states.
  struct Handler : ToolState {
    Handler(CanvasController& c, CanvasTool& tool, State home) : c(c), tool(tool), home(home) {}
    void Frame() override { c.Frame(tool); }
    // Every way out of the tool's states ends its gesture.
    void Leave() override { c.Drop(tool); }
    CanvasController& c;
    CanvasTool& tool;
    const State home;
  };

  // No gesture yet: a press, a press that goes to the interface, or two fingers.
  void Idle(CanvasTool& tool, const ToolFacts& facts);
  // A gesture in progress: its move, its end, or a second finger.
  void Continue(CanvasTool& tool, const ToolFacts& facts);
  void Press(CanvasTool& tool, const ToolFacts& facts, const engine::Touch& t);
  void Release(CanvasTool& tool, const ToolFacts& facts);
  // After a release: a finger that landed in the frame the gesture's finger lifted begins a
  // gesture of its own at once (one gesture per touch, however quick the next touch is).
  void PressNewcomer(CanvasTool& tool, const ToolFacts& facts);
  // Cancels the gesture for more fingers: exactly two go on as the canvas gesture.
  void CancelForFingers(CanvasTool& tool, const ToolFacts& facts, int fingers);
  // Cancels the gesture of `tool`, if it has one.
  void Drop(CanvasTool& tool);
  // Back from the gesture's own state to the tool's (the pen from `draw` to `stop`).
  void BackHome(const ToolFacts& facts);
  // A press over the interface or while a picture handle is held or in use starts nothing.
  bool Gated(const engine::Touch& t) const;

  EditorContext& ctx_;
  std::vector<std::unique_ptr<Handler>> handlers_;
  CanvasTool* owner_ = nullptr;  // the tool whose gesture is in progress
  int finger_ = 0;               // the finger that pressed
  engine::Touch last_;           // the gesture's finger as last seen
};

}  // namespace pomelu
