// Suspension bookkeeping of the stepwise routine awaitables. Main thread only.
#include "engine/time/routine.h"

#include <cassert>

namespace engine {

namespace detail {
void RecordWait(Routine::Handle h, WaitKind kind) {
  WaitState* s = h.promise().state;
  // Only a scheduler resumes routines, and it gives every chain its state before the first step.
  assert(s && "a routine must be started by a Scheduler");
  s->kind = kind;
  s->leaf = h;
  s->until = nullptr;
  s->error = nullptr;
}
}  // namespace detail

void WaitUntil::await_suspend(Routine::Handle h) {
  detail::RecordWait(h, detail::WaitKind::kUntil);
  state = h.promise().state;
  state->until = &predicate;
}

void WaitUntil::await_resume() {
  if (state && state->error) std::rethrow_exception(std::exchange(state->error, nullptr));
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  detail::RecordWait(h, detail::WaitKind::kSeconds);
  h.promise().state->seconds = seconds;
}

}  // namespace engine
