// The table of tool facts; see tool_facts.h. Constant data.
#include "model/tool_facts.h"

#include <array>
#include <cstddef>

namespace pomelu {

namespace {

using Press = CanvasInput::Press;
using Release = CanvasInput::Release;
using Second = CanvasInput::SecondFinger;
using Pinch = CanvasInput::Pinch;

// The ways canvas touches reach the tools.
constexpr CanvasInput kNoInput{};
// A stroke begins where the finger goes down (a tap leaves a dot), ends when that finger lifts,
// and is discarded by a second finger that moves.
constexpr CanvasInput kStroke{Press::kDownOrMove, Release::kLift, Second::kCancelsWhenMoving,
                              Pinch::kAnyTwo};
// A shape begins where the finger goes down; a second finger removes it at once.
constexpr CanvasInput kShape{Press::kDown, Release::kLift, Second::kCancelsAtOnce, Pinch::kAnyTwo};
// The bucket acts on the press; the finger is the bucket's until it lifts, so a later second
// finger starts no canvas gesture: only two that land together do.
constexpr CanvasInput kTap{Press::kDown, Release::kLift, Second::kIgnored, Pinch::kTwoTogether};
// The selection rectangle follows its first finger; two fingers do not zoom here.
constexpr CanvasInput kDrag{Press::kDown, Release::kLift, Second::kIgnored, Pinch::kNone};

using S = State;
using C = ColorSlot;
using M = ModeButton;
using U = Undo;
using T = BarSlot;
using B = BarButton;

// One row per State, in the order of the enum.
// clang-format off
constexpr std::array<ToolFacts, kStateCount> kFacts{{
// state                name                home                 gesture              input     colour    mode button       pen    eraser undo               slot             bar button
  {S::play,             "play",             S::play,             S::play,             kNoInput, C::kNone, M::kNone,         false, false, U::kNever,         T::kPlaySpeed,   B::kNone},
  {S::stop,             "stop",             S::stop,             S::draw,             kStroke,  C::kPen,  M::kToggleEraser, true,  true,  U::kNotMidGesture, T::kPenOrEraser, B::kNone},
  {S::save,             "save",             S::save,             S::save,             kNoInput, C::kNone, M::kToggleEraser, false, false, U::kNever,         T::kPenColor,    B::kNone},
  {S::draw,             "draw",             S::stop,             S::draw,             kStroke,  C::kPen,  M::kToggleEraser, false, false, U::kNotMidGesture, T::kPenOrEraser, B::kNone},
  {S::canvasOp,         "canvasOp",         S::canvasOp,         S::canvasOp,         kNoInput, C::kNone, M::kNone,         false, false, U::kNever,         T::kPenColor,    B::kNone},
  {S::export_,          "export",           S::export_,          S::export_,          kNoInput, C::kNone, M::kToggleEraser, false, false, U::kNever,         T::kPenColor,    B::kNone},
  {S::select,           "select",           S::select,           S::select,           kDrag,    C::kNone, M::kToggleEraser, false, false, U::kAlways,        T::kPenColor,    B::kSelect},
  {S::paintBucket,      "paintBucket",      S::paintBucket,      S::paintBucket,      kTap,     C::kFill, M::kBackToPen,    true,  false, U::kAlways,        T::kPenColor,    B::kBucket},
  {S::erase,            "erase",            S::erase,            S::erase,            kNoInput, C::kPen,  M::kToggleEraser, false, false, U::kAlways,        T::kPenOrEraser, B::kNone},
  {S::beginSave,        "beginSave",        S::beginSave,        S::beginSave,        kNoInput, C::kNone, M::kToggleEraser, false, false, U::kNever,         T::kPenColor,    B::kNone},
  {S::drawRectangle,    "drawRectangle",    S::drawRectangle,    S::drawRectangle,    kShape,   C::kPen,  M::kBackToPen,    true,  false, U::kNotMidGesture, T::kPenColor,    B::kShapes},
  {S::drawCircle,       "drawCircle",       S::drawCircle,       S::drawCircle,       kShape,   C::kPen,  M::kBackToPen,    true,  false, U::kNotMidGesture, T::kPenColor,    B::kShapes},
  {S::drawStraightLine, "drawStraightLine", S::drawStraightLine, S::drawStraightLine, kShape,   C::kPen,  M::kBackToPen,    true,  false, U::kNotMidGesture, T::kPenColor,    B::kShapes},
}};
// clang-format on

constexpr bool RowsInEnumOrder() {
  for (size_t i = 0; i < kFacts.size(); ++i)
    if (size_t(kFacts[i].state) != i) return false;
  return true;
}
static_assert(RowsInEnumOrder(), "one row per State, in the order of the enum");

// A tool's states all name the same home, whose own row names itself: the canvas gesture and
// the controller find the tool from any of its states.
constexpr bool HomesAreTools() {
  for (const ToolFacts& f : kFacts) {
    const ToolFacts& home = kFacts[size_t(f.home)];
    if (home.home != f.home || home.gesture != f.gesture) return false;
    if ((f.input.press == Press::kNone) != (home.input.press == Press::kNone)) return false;
  }
  return true;
}
static_assert(HomesAreTools(), "a state's home is the row of its tool");

constexpr ToolFacts kUnknown{S::stop,  "?",   S::stop, S::stop,   kNoInput,     C::kNone,
                             M::kNone, false, false,   U::kNever, T::kPenColor, B::kNone};

}  // namespace

const ToolFacts& FactsOf(State s) {
  const int i = int(s);
  return i >= 0 && i < kStateCount ? kFacts[size_t(i)] : kUnknown;
}

}  // namespace pomelu
