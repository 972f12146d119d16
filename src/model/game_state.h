// The tool states by name, and the state a two-finger canvas gesture returns to (ToolStates in
// tool_state.h gives each state its handler; tool_facts.h holds a row of facts per state, its
// name among them). Main thread only.
#pragma once

#include <cstdint>

namespace pomelu {

enum class State : int32_t {
  play = 0,
  stop = 1,
  save = 2,
  draw = 3,
  canvasOp = 4,
  export_ = 5,  // "export" is a C++ keyword
  select = 6,
  paintBucket = 7,
  erase = 8,
  beginSave = 9,
  drawRectangle = 10,
  drawCircle = 11,
  drawStraightLine = 12,
};
inline constexpr int kStateCount = 13;

// The state's name (from its row of tool facts).
const char* StateName(State s);

// The current tool state and the state to return to after a canvas gesture. One per editor
// (held by its EditorContext) rather than a process-wide static, so that several editors can run in
// one process, as the tests do.
struct GameState {
  State state = State::stop;
  State last_state = State::stop;
};

}  // namespace pomelu
