// Stepwise routines: C++20 coroutines that do their work a little per frame. A routine is a
// function returning `engine::Routine` that suspends with
//   co_await engine::NextFrame{};            // the next frame's routine phase
//   co_await engine::EndOfFrame{};           // the end of this frame, after rendering
//   co_await engine::WaitUntil{predicate};   // until the predicate holds, checked once per frame
//   co_await engine::WaitSeconds{seconds};   // scaled clock time
//   co_await OtherRoutine(...);              // runs the inner routine to its end first
// Only a Scheduler resumes routines; this header knows nothing of clocks or frames, it only
// records what a suspended routine waits for. Main thread only.
#pragma once

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Routine;
struct NextFrame;
struct EndOfFrame;
struct WaitUntil;
struct WaitSeconds;

namespace detail {

template <class A>
concept EngineAwaitable = std::same_as<std::remove_cvref_t<A>, NextFrame> ||
    std::same_as<std::remove_cvref_t<A>, EndOfFrame> ||
    std::same_as<std::remove_cvref_t<A>, WaitUntil> ||
    std::same_as<std::remove_cvref_t<A>, WaitSeconds>;

enum class WaitKind { kNone, kNextFrame, kEndOfFrame, kUntil, kSeconds };

// What the innermost suspended coroutine of one started routine waits for. Owned by the
// scheduler; every coroutine of a nested chain points at the same one.
struct WaitState {
  WaitKind kind = WaitKind::kNone;
  std::coroutine_handle<> leaf;                  // the coroutine to resume
  const std::function<bool()>* until = nullptr;  // the awaiter's, alive while it waits
  double seconds = 0;
  // Stamped by the scheduler when the routine suspends.
  int64_t frame = 0;
  uint64_t endOfFramePass = 0;
  double readyAt = 0;
  // A predicate that threw; rethrown inside the routine at its co_await.
  std::exception_ptr error;
};

}  // namespace detail

// The coroutine type of a stepwise routine. Move-only; owns the coroutine frame, so dropping a
// Routine that never ran, or the scheduler stopping one, destroys the frame and runs the
// destructors of its locals. Created suspended: nothing runs until a Scheduler starts it or
// another routine awaits it.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // Awaiting a routine from another routine: the inner one starts at once and the outer one
  // goes on after the inner one has finished; an exception of the inner one comes out of the
  // co_await.
  struct Awaiter {
    Handle inner;
    bool await_ready() const noexcept { return !inner || inner.done(); }
    std::coroutine_handle<> await_suspend(Handle outer) noexcept {
      inner.promise().state = outer.promise().state;
      inner.promise().continuation = outer;
      return inner;
    }
    void await_resume() const {
      if (inner && inner.promise().error) std::rethrow_exception(inner.promise().error);
    }
  };

  struct promise_type {
    detail::WaitState* state = nullptr;
    std::coroutine_handle<> continuation;  // the awaiting routine, if nested
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        if (auto next = h.promise().continuation) return next;
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Only the engine's awaitables may suspend a routine: anything else would leave it waiting
    // for something no scheduler knows how to resume.
    // The awaitables pass through by reference; the co_await operand lives until the routine
    // resumes.
    template <detail::EngineAwaitable A>
    A&& await_transform(A&& a) noexcept {
      return std::forward<A>(a);
    }
    Awaiter await_transform(Routine& r) noexcept;
    Awaiter await_transform(Routine&& r) noexcept;
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return bool(h_); }
  bool done() const { return !h_ || h_.done(); }

 private:
  friend class Scheduler;
  explicit Routine(Handle h) : h_(h) {}
  void Reset() {
    if (h_) std::exchange(h_, {}).destroy();
  }
  Handle h_;
};

namespace detail {
// Records, in the routine's shared state, what its innermost coroutine now waits for.
void RecordWait(Routine::Handle h, WaitKind kind);
}  // namespace detail

// Resumes in the routine phase of the next frame (after the behaviours' update).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::RecordWait(h, detail::WaitKind::kNextFrame);
  }
  void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after rendering. Awaited from an end-of-frame
// resumption it means the end of the next frame.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::RecordWait(h, detail::WaitKind::kEndOfFrame);
  }
  void await_resume() const noexcept {}
};

// Goes on at once when the predicate already holds; otherwise checks it once in the routine
// phase of every later frame, exactly like `while (!pred()) co_await NextFrame{};`. A predicate
// that throws while the routine waits makes the exception come out of this co_await.
//
// WaitUntil and WaitSeconds have constructors on purpose: GCC 12 destroys the members of an
// aggregate used as a co_await operand twice.
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> pred) : predicate(std::move(pred)) {}
  std::function<bool()> predicate;
  detail::WaitState* state = nullptr;  // set while suspended

  bool await_ready() const { return !predicate || predicate(); }
  void await_suspend(Routine::Handle h);
  void await_resume();
};

// Resumes in the first routine phase, in a later frame, whose scaled clock time has reached the
// suspension time plus `seconds`. Zero or less waits one frame.
struct WaitSeconds {
  explicit WaitSeconds(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

inline Routine::Awaiter Routine::promise_type::await_transform(Routine& r) noexcept {
  return {r.h_};
}
inline Routine::Awaiter Routine::promise_type::await_transform(Routine&& r) noexcept {
  return {r.h_};
}

}  // namespace engine
