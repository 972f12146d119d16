// The tool states: one object per GameState state that takes the frames while it is the state,
// with hooks when it is entered and left. GameState.state stays the plain enum that other code
// reads (and that tests may set): the machine notices a change made behind its back at the next
// frame and runs the hooks then. The canvas gesture is a temporary state: entering it records the
// state it returns to. Main thread only.
#pragma once

#include <array>
#include <cstddef>

#include "model/game_state.h"

namespace pomelu {

class ToolState {
 public:
  virtual ~ToolState() = default;
  virtual void Enter() {}
  virtual void Leave() {}
  virtual void Frame() = 0;
};

class ToolStates {
 public:
  explicit ToolStates(GameState& state) : state_(state) {}

  // `tool` takes the frames of `s` (not owned; null: no handler). A handler may take several
  // states: moving between them runs none of its hooks.
  void Register(State s, ToolState* tool);
  // Leaves the current state and enters `s`.
  void Change(State s);
  // Enters `s` for a while: Return() goes back to the state it was entered from.
  void ChangeTemporary(State s);
  // Enters `s` for a while, returning to `back` afterwards.
  void ChangeTemporary(State s, State back);
  // Back to the state a temporary one was entered from.
  void Return();
  // Runs the hooks of a change made directly to GameState.state, then gives the frame to the
  // current state's handler.
  void Frame();
  // The state of the tool in use: the one a canvas gesture returns to while it runs.
  State Tool() const;

 private:
  void Settle();
  ToolState* At(State s) const;
  GameState& state_;
  State entered_ = State::stop;
  std::array<ToolState*, kStateCount> tools_{};
};

}  // namespace pomelu
