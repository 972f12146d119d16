// The input path of the canvas tools; see canvas_controller.h. Main thread only.
#include "model/canvas_controller.h"

namespace pomelu {

namespace {

using engine::TouchPhase;
using Press = CanvasInput::Press;
using Second = CanvasInput::SecondFinger;
using Pinch = CanvasInput::Pinch;

bool Lifted(const engine::Touch& t) {
  return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
}

// Whether the fingers now down take the gesture away from its tool.
bool SecondFingerCancels(const CanvasInput& rules, const engine::Input& in) {
  switch (rules.secondFinger) {
    case Second::kIgnored:
      return false;
    case Second::kCancelsAtOnce:
      return in.touchCount() >= 2;
    case Second::kCancelsWhenMoving:
      return in.touchCount() == 2 && in.GetTouch(1).phase == TouchPhase::Moved;
  }
  return false;
}

}  // namespace

void CanvasController::Add(State home, CanvasTool& tool) {
  handlers_.push_back(std::make_unique<Handler>(*this, tool, home));
  Handler* h = handlers_.back().get();
  for (int i = 0; i < kStateCount; ++i) {
    const ToolFacts& f = FactsOf(State(i));
    if (f.home == home && f.input.press != Press::kNone) ctx_.states.Register(f.state, h);
  }
}

void CanvasController::Frame(CanvasTool& tool) {
  const Handler* h = nullptr;
  for (const auto& each : handlers_)
    if (&each->tool == &tool) h = each.get();
  if (!h) return;
  // A gesture of another tool whose state was left without its hook (not through the machine).
  if (owner_ && owner_ != &tool) Drop(*owner_);
  const ToolFacts& facts = FactsOf(h->home);
  if (owner_)
    Continue(tool, facts);
  else
    Idle(tool, facts);
}

bool CanvasController::Gated(const engine::Touch& t) const {
  return ctx_.TouchOverUI(t) || ctx_.TouchHeldByUI(t) || ctx_.isOpPicIng || ctx_.doubleFigure;
}

void CanvasController::Idle(CanvasTool& tool, const ToolFacts& facts) {
  // The gesture's own state without a gesture (assigned from outside) goes back to the tool's.
  if (facts.gesture != facts.home && ctx_.gameState.state == facts.gesture) return BackHome(facts);
  const engine::Input& in = ctx_.input();
  const int n = in.touchCount();
  if (n == 0) return;
  const engine::Touch& t = in.GetTouch(0);
  // A press that went to the interface is over when its finger lifts.
  if (Lifted(t) && ctx_.isTouchUI) {
    ctx_.isTouchUI = false;
    ctx_.debugText = "uitouch";
  }
  // The gate is asked in every frame without a gesture: a finger that went down on a bar and
  // moves onto the canvas is a press there from then on (for a tool that presses on a move).
  if (Gated(t)) {
    if (t.phase == TouchPhase::Began) {
      ctx_.isTouchUI = true;
      ctx_.debugText = "uitouchdown";
    }
    return;
  }
  const Pinch pinch = facts.input.pinch;
  if (pinch != Pinch::kNone && n >= 2) {
    // Exactly two fingers zoom and pan; more do nothing.
    if (n == 2 && (pinch == Pinch::kAnyTwo || t.phase == TouchPhase::Began)) {
      ctx_.m_IsSingleFinger = true;
      ctx_.states.ChangeTemporary(State::canvasOp, facts.home);
    }
    return;
  }
  if (Lifted(t)) return;
  // A gesture has begun: the next pinch frame takes the finger positions afresh.
  if (t.phase == TouchPhase::Began) ctx_.m_IsSingleFinger = true;
  const bool presses = t.phase == TouchPhase::Began ||
                       (facts.input.press == Press::kDownOrMove && t.phase == TouchPhase::Moved);
  if (presses) Press(tool, facts, t);
}

void CanvasController::Press(CanvasTool& tool, const ToolFacts& facts, const engine::Touch& t) {
  owner_ = &tool;
  ctx_.gesturePage = ctx_.currentPage;
  finger_ = t.fingerId;
  last_ = t;
  // A finger that went down on a bar and came onto the canvas is the tool's now.
  ctx_.isTouchUI = false;
  tool.Press(t);
  // The pen's gesture runs in a state of its own.
  if (owner_ == &tool && ctx_.gameState.state == facts.home && facts.gesture != facts.home)
    ctx_.states.Change(facts.gesture);
}

void CanvasController::Continue(CanvasTool& tool, const ToolFacts& facts) {
  const engine::Input& in = ctx_.input();
  const int n = in.touchCount();
  const CanvasInput& rules = facts.input;
  const engine::Touch* own = in.FindTouch(finger_);
  // Its finger went without a lift this tool saw: nothing of the gesture is kept.
  if (!own) return Drop(tool);
  if (SecondFingerCancels(rules, in)) return CancelForFingers(tool, facts, n);
  last_ = *own;
  if (Lifted(*own)) {
    Release(tool, facts);
    return PressNewcomer(tool, facts);
  }
  tool.Move(last_);
}

void CanvasController::PressNewcomer(CanvasTool& tool, const ToolFacts& facts) {
  const engine::Input& in = ctx_.input();
  if (in.touchCount() != 2 || ctx_.gameState.state != facts.home) return;
  for (int i = 0; i < 2; ++i) {
    const engine::Touch& t = in.GetTouch(i);
    if (t.fingerId == finger_ || t.phase != TouchPhase::Began) continue;
    if (Gated(t)) {
      ctx_.isTouchUI = true;
      return;
    }
    ctx_.m_IsSingleFinger = true;
    return Press(tool, facts, t);
  }
}

void CanvasController::Release(CanvasTool& tool, const ToolFacts& facts) {
  owner_ = nullptr;
  ctx_.gesturePage = nullptr;
  tool.Release(last_);
  BackHome(facts);
}

void CanvasController::CancelForFingers(CanvasTool& tool, const ToolFacts& facts, int fingers) {
  owner_ = nullptr;
  ctx_.gesturePage = nullptr;
  tool.Cancel();
  if (fingers == 2 && facts.input.pinch != Pinch::kNone) {
    ctx_.m_IsSingleFinger = true;
    ctx_.states.ChangeTemporary(State::canvasOp, facts.home);
  } else {
    BackHome(facts);
  }
}

void CanvasController::Drop(CanvasTool& tool) {
  if (owner_ != &tool) return;
  owner_ = nullptr;
  ctx_.gesturePage = nullptr;
  tool.Cancel();
}

void CanvasController::BackHome(const ToolFacts& facts) {
  if (facts.gesture != facts.home && ctx_.gameState.state == facts.gesture)
    ctx_.states.Change(facts.home);
}

}  // namespace pomelu
