// Routine and invoke scheduling for the frame loop. Main thread only.
#include "engine/time/scheduler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace engine {

using detail::WaitKind;

struct Scheduler::Task {
  uint64_t id = 0;
  const void* owner = nullptr;
  Routine root;
  detail::WaitState wait;
  bool running = false;  // its coroutines are on the call stack right now
  bool stopped = false;  // end it as soon as it is not running
  bool dead = false;     // ended; removed at the next compaction
};

struct Scheduler::Timer {
  uint64_t seq = 0;
  const void* owner = nullptr;
  std::string name;
  std::function<void()> fn;
  double due = 0;
  double rate = 0;
  bool repeating = false;
  uint64_t createdInTick = 0;  // routine phases begun when it was scheduled
  uint64_t firedInTick = 0;
  bool cancelled = false;  // cancelled or fired for good; removed at the next compaction
};

// Holds the containers still while anything may be iterating over them or standing inside one of
// their elements; the outermost holder compacts them on the way out.
class Scheduler::Busy {
 public:
  explicit Busy(Scheduler* s) : s_(s) { ++s_->busy_; }
  ~Busy() {
    if (--s_->busy_ == 0 && !s_->closing_) s_->Compact();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Scheduler* s_;
};

namespace {
// Non-finite or negative durations would make a timer never or always due.
double SaneSeconds(double s) {
  return (std::isfinite(s) && s > 0) ? s : 0.0;
}
}  // namespace

Scheduler::Scheduler(Clock& clock) : clock_(clock) {}

Scheduler::~Scheduler() {
  closing_ = true;
  ++busy_;
  // Frames are destroyed in start order; a destructor that starts or invokes is ignored.
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (!tasks_[i]->dead) End(*tasks_[i]);
  for (auto& t : timers_) t->cancelled = true;
  timers_.clear();
  tasks_.clear();
}

RoutineHandle Scheduler::Start(Routine r, const void* owner) {
  if (r.done() || closing_) return {};
  Busy busy(this);
  auto owned = std::make_unique<Task>();
  Task& t = *owned;
  t.id = ++next_task_id_;
  t.owner = owner;
  t.root = std::move(r);
  t.root.h_.promise().state = &t.wait;
  tasks_.push_back(std::move(owned));
  RoutineHandle h{t.id};
  Resume(t);
  return h;
}

void Scheduler::Stop(RoutineHandle h) {
  Busy busy(this);
  Task* t = Find(h);
  if (!t || t->dead) return;
  t->stopped = true;
  if (!t->running) End(*t);
}

void Scheduler::StopAll(const void* owner) {
  Busy busy(this);
  // Index loop: ending a frame may start new routines, which are left alone.
  size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    Task& t = *tasks_[i];
    if (t.dead || t.owner != owner) continue;
    t.stopped = true;
    if (!t.running) End(t);
  }
}

bool Scheduler::IsRunning(RoutineHandle h) const {
  Task* t = Find(h);
  return t && !t->dead;
}

Scheduler::Task* Scheduler::Find(RoutineHandle h) const {
  if (!h) return nullptr;
  // Ids grow with the start order, so the tasks are sorted by id.
  auto it =
      std::lower_bound(tasks_.begin(), tasks_.end(), h.id,
                       [](const std::unique_ptr<Task>& t, uint64_t id) { return t->id < id; });
  return (it != tasks_.end() && (*it)->id == h.id) ? it->get() : nullptr;
}

void Scheduler::Resume(Task& t) {
  Busy busy(this);
  std::coroutine_handle<> h = t.wait.leaf ? t.wait.leaf : std::coroutine_handle<>(t.root.h_);
  t.wait.kind = WaitKind::kNone;
  t.wait.leaf = {};
  t.running = true;
  h.resume();  // the promise captures every exception of the routine's body
  t.running = false;
  if (t.root.done()) {
    std::exception_ptr error = t.root.h_.promise().error;
    End(t);
    if (error) std::rethrow_exception(error);
    return;
  }
  if (t.stopped) {
    End(t);
    return;
  }
  Stamp(t);
}

void Scheduler::Stamp(Task& t) {
  // The clock does not move while a routine runs, so "now" is the moment it suspended.
  t.wait.frame = clock_.frameCount();
  t.wait.endOfFramePass = end_of_frames_;
  t.wait.readyAt = clock_.time() + SaneSeconds(t.wait.seconds);
}

void Scheduler::End(Task& t) {
  Busy busy(this);
  t.dead = true;
  t.stopped = true;
  // Moved out first: the frame's destructors may call back into the scheduler.
  Routine frame = std::move(t.root);
  t.wait = {};
}

bool Scheduler::ReadyInRoutinePhase(Task& t) {
  if (clock_.frameCount() <= t.wait.frame) return false;
  switch (t.wait.kind) {
    case WaitKind::kNextFrame:
      return true;
    case WaitKind::kSeconds:
      return clock_.time() >= t.wait.readyAt;
    case WaitKind::kUntil: {
      // The predicate lives in the routine's frame: while it runs, the routine counts as
      // running, so a predicate that stops its own routine does not destroy itself mid-call.
      bool ready = true;
      t.running = true;
      try {
        ready = (*t.wait.until)();
      } catch (...) {
        t.wait.error = std::current_exception();
      }
      t.running = false;
      if (t.stopped) {
        End(t);
        return false;
      }
      return ready;
    }
    case WaitKind::kEndOfFrame:
    case WaitKind::kNone:
      return false;
  }
  return false;
}

void Scheduler::TickRoutines() {
  if (ticking_) throw std::logic_error("Scheduler ticks must not nest");
  Busy busy(this);
  ticking_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{ticking_};
  ++routine_ticks_;
  size_t n = tasks_.size();  // routines started from here on wait for a later tick
  FireInvokes();
  for (size_t i = 0; i < n; ++i) {
    Task& t = *tasks_[i];
    if (t.dead || t.running) continue;
    if (ReadyInRoutinePhase(t)) Resume(t);
  }
}

void Scheduler::TickEndOfFrame() {
  if (ticking_) throw std::logic_error("Scheduler ticks must not nest");
  Busy busy(this);
  ticking_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{ticking_};
  ++end_of_frames_;
  size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    Task& t = *tasks_[i];
    if (t.dead || t.running || t.wait.kind != WaitKind::kEndOfFrame) continue;
    // Suspended during this very phase: that means the end of the next frame.
    if (t.wait.endOfFramePass >= end_of_frames_) continue;
    Resume(t);
  }
}

void Scheduler::FireInvokes() {
  const double now = clock_.time();
  std::vector<Timer*> due;
  for (auto& tm : timers_)
    if (!tm->cancelled && tm->createdInTick < routine_ticks_ && tm->firedInTick < routine_ticks_ &&
        now >= tm->due)
      due.push_back(tm.get());
  std::stable_sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) {
    return a->due != b->due ? a->due < b->due : a->seq < b->seq;
  });
  for (Timer* tm : due) {
    if (tm->cancelled) continue;  // cancelled by an earlier callback of this tick
    tm->firedInTick = routine_ticks_;
    if (!tm->repeating) {
      tm->cancelled = true;
    } else if (tm->rate <= 0) {
      tm->due = now;
    } else {
      // The next period strictly after now, counted from the due time.
      double k = std::floor((now - tm->due) / tm->rate) + 1;
      tm->due += k * tm->rate;
      if (tm->due <= now) tm->due += tm->rate;
    }
    // Timers are only removed by compaction, which waits for the tick to end, so `tm` and its
    // callback stay alive while the callback runs even if it cancels itself.
    if (tm->fn) tm->fn();
  }
}

void Scheduler::AddTimer(const void* owner, std::string name, float delay, float rate,
                         bool repeating, std::function<void()> fn) {
  if (closing_) return;
  auto tm = std::make_unique<Timer>();
  tm->seq = ++next_timer_seq_;
  tm->owner = owner;
  tm->name = std::move(name);
  tm->fn = std::move(fn);
  tm->due = clock_.time() + SaneSeconds(delay);
  tm->rate = SaneSeconds(rate);
  tm->repeating = repeating;
  tm->createdInTick = routine_ticks_;
  timers_.push_back(std::move(tm));
}

void Scheduler::Invoke(const void* owner, std::string name, float delaySeconds,
                       std::function<void()> fn) {
  AddTimer(owner, std::move(name), delaySeconds, 0, false, std::move(fn));
}

void Scheduler::InvokeRepeating(const void* owner, std::string name, float delaySeconds,
                                float repeatRate, std::function<void()> fn) {
  AddTimer(owner, std::move(name), delaySeconds, repeatRate, true, std::move(fn));
}

void Scheduler::CancelInvoke(const void* owner, const std::string& name) {
  Busy busy(this);
  for (auto& tm : timers_)
    if (tm->owner == owner && tm->name == name) tm->cancelled = true;
}

void Scheduler::CancelInvoke(const void* owner) {
  Busy busy(this);
  for (auto& tm : timers_)
    if (tm->owner == owner) tm->cancelled = true;
}

bool Scheduler::IsInvoking(const void* owner, const std::string& name) const {
  for (auto& tm : timers_)
    if (!tm->cancelled && tm->owner == owner && tm->name == name) return true;
  return false;
}

void Scheduler::Compact() {
  // Moved aside before they are destroyed: a dying callback's captures may call back in, and
  // must then find consistent containers.
  std::vector<std::unique_ptr<Task>> dead_tasks;
  std::vector<std::unique_ptr<Timer>> dead_timers;
  auto split = [](auto& live, auto& dead, auto is_dead) {
    auto mid = std::stable_partition(live.begin(), live.end(),
                                     [&](const auto& p) { return !is_dead(*p); });
    dead.insert(dead.end(), std::make_move_iterator(mid), std::make_move_iterator(live.end()));
    live.erase(mid, live.end());
  };
  split(tasks_, dead_tasks, [](const Task& t) { return t.dead; });
  split(timers_, dead_timers, [](const Timer& t) { return t.cancelled; });
  ++busy_;
  dead_timers.clear();
  dead_tasks.clear();
  --busy_;
}

}  // namespace engine
