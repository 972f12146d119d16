// The facts about each tool state, one row per State: how canvas touches reach the tool (the
// CanvasController applies them), which colour the swatches set in it, what the pen/eraser mode
// button does there, which pen windows open, whether the history keys work, and what the bottom
// bar shows for it. The interface, the pen and the controller ask this table instead of testing
// states one by one, so a new tool is a class and a row. Constant data; any thread may read it.
#pragma once

#include <cstdint>

#include "model/game_state.h"

namespace pomelu {

// How the touches on the canvas reach a tool: when its one-finger gesture begins and ends, and
// what more fingers do. The gate itself (a press over the interface or while a picture handle is
// held starts nothing) is the same for every tool.
struct CanvasInput {
  enum class Press : uint8_t {
    kNone,  // not a canvas tool: no touch reaches it
    kDown,  // the gesture begins in the frame its finger goes down
    // ... in the frame its finger goes down, or, for a finger that went down elsewhere (on a
    // bar) and comes onto the canvas, in the first frame it moves there.
    kDownOrMove,
  };
  enum class Release : uint8_t {
    // The gesture follows its own finger and ends in the frame that finger lifts or is
    // cancelled, whatever other fingers do meanwhile (a finger landing in the next frame begins
    // a gesture of its own).
    kLift,
  };
  // A second finger while a gesture is in progress.
  enum class SecondFinger : uint8_t {
    kIgnored,        // the gesture keeps its finger and goes on
    kCancelsAtOnce,  // cancels it as it lands; with exactly two fingers the canvas gesture follows
    // With exactly two fingers, once the second one moves: cancelled, and the canvas gesture
    // follows. A second finger that rests leaves the gesture alone.
    kCancelsWhenMoving,
  };
  // Exactly two fingers while no gesture is in progress: the canvas gesture (zoom and pan), which
  // returns to the tool when they lift.
  enum class Pinch : uint8_t {
    kNone,         // two fingers do not zoom in this tool
    kAnyTwo,       // whenever two are down
    kTwoTogether,  // when both land in the same frame (the bucket: a later finger finds none)
  };
  Press press = Press::kNone;
  Release release = Release::kLift;
  SecondFinger secondFinger = SecondFinger::kIgnored;
  Pinch pinch = Pinch::kNone;
};

// Which colour the swatches and the colour wheel show and set in a state.
enum class ColorSlot : uint8_t {
  kNone,  // no colour of its own: the swatches stand for the pen's (which the text takes)
  kPen,   // the line colour of strokes and shapes
  kFill,  // the bucket's fill colour
};

// What the pen/eraser mode button does in a state.
enum class ModeButton : uint8_t {
  kNone,          // nothing (during a play)
  kToggleEraser,  // swaps the eraser into the pen and back
  kBackToPen,     // leaves the tool for the freehand pen, the pen restored
};

// Whether the history keys (undo, redo) work in a state.
enum class Undo : uint8_t {
  kNever,          // the state is busy (play, save, export) or is itself a gesture
  kNotMidGesture,  // not while the tool's gesture is in progress (a stroke, a shape)
  kAlways,
};

// What the shared place at the start of the bottom bar shows.
enum class BarSlot : uint8_t {
  kPenColor,     // the pen-colour button
  kPenOrEraser,  // the eraser-size button while the eraser is on, the pen-colour button otherwise
  kPlaySpeed,    // the play-speed button (the playback owns the place)
};

// The bottom-bar button that shows the tool as the chosen one.
enum class BarButton : uint8_t { kNone, kShapes, kBucket, kSelect };

struct ToolFacts {
  State state;
  const char* name;
  // The state of the tool this state belongs to: a canvas gesture begun here returns there.
  State home;
  // The state the tool's gesture runs in (the pen draws in `draw`).
  State gesture;
  CanvasInput input;
  ColorSlot color;
  ModeButton modeButton;
  bool penColorWindow;    // Win_PenColor opens
  bool eraserSizeWindow;  // Win_EraseSize opens
  Undo undo;
  BarSlot slot;
  BarButton button;
};

// The row of `s` (a neutral row named "?" for a value outside the enum).
const ToolFacts& FactsOf(State s);

}  // namespace pomelu
