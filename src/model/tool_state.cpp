// The tool state machine; see tool_state.h. Main thread only.
#include "model/tool_state.h"

namespace pomelu {

ToolState* ToolStates::At(State s) const {
  const int i = int(s);
  return i >= 0 && i < kStateCount ? tools_[size_t(i)] : nullptr;
}

void ToolStates::Register(State s, ToolState* tool) {
  const int i = int(s);
  if (i >= 0 && i < kStateCount) tools_[size_t(i)] = tool;
}

void ToolStates::Settle() {
  // Hooks of a change made by assigning GameState.state.
  while (entered_ != state_.state) {
    const State next = state_.state;
    ToolState* from = At(entered_);
    ToolState* to = At(next);
    // One handler for several states (the pen idles in `stop` and draws in `draw`) is neither
    // left nor entered when the state moves between them.
    if (from != to && from) from->Leave();
    entered_ = next;
    if (from != to && to) to->Enter();
  }
}

void ToolStates::Change(State s) {
  Settle();
  state_.state = s;
  Settle();
}

void ToolStates::ChangeTemporary(State s) {
  ChangeTemporary(s, state_.state);
}

void ToolStates::ChangeTemporary(State s, State back) {
  state_.last_state = back;
  Change(s);
}

void ToolStates::Return() {
  Change(state_.last_state);
}

void ToolStates::Frame() {
  Settle();
  if (ToolState* t = At(state_.state)) t->Frame();
}

State ToolStates::Tool() const {
  return state_.state == State::canvasOp ? state_.last_state : state_.state;
}

}  // namespace pomelu
