// The scheduler of stepwise routines and of delayed and repeating invokes, driven by the frame
// loop: TickRoutines() once per frame after the behaviours' update, TickEndOfFrame() after
// rendering. Everything here is main-thread only: routines, invoke callbacks and the ticks all
// run on the thread of the frame loop, and nothing is locked.
//
// Re-entrancy: a routine or an invoke callback may start, stop and invoke freely. Work added
// during a tick first runs in a later tick; work stopped or cancelled during a tick does not run
// any more. A routine that stops itself runs on to its next suspension and is ended there.
//
// Exceptions: an exception that escapes a routine (or an invoke callback) ends that routine and
// comes out of the call that was running it: Start(), TickRoutines() or TickEndOfFrame(). The rest
// of that phase is skipped for this frame; everything else stays scheduled and runs in the next
// tick as usual, so the frame loop may catch, report and go on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/time/clock.h"
#include "engine/time/routine.h"

namespace engine {

// Names one started routine. Stays valid (and harmless to stop) after the routine has ended.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

class Scheduler {
 public:
  explicit Scheduler(Clock& clock);
  // Ends every routine (their locals' destructors run) and drops every invoke.
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `r` at once up to its first suspension and keeps it until it ends or is stopped.
  // `owner` (may be null) groups routines for StopAll. An empty or finished routine gives an
  // empty handle.
  RoutineHandle Start(Routine r, const void* owner);
  // Ends the routine, destroying its frame; a routine that is running at this moment (it stopped
  // itself, or something it called did) is ended when it next suspends. Unknown or ended
  // handles are ignored.
  void Stop(RoutineHandle h);
  // Stops every routine started with `owner`.
  void StopAll(const void* owner);
  bool IsRunning(RoutineHandle h) const;

  // Calls `fn` in the routine phase of the first frame whose clock time has reached now +
  // `delaySeconds`; a delay of 0 (or less) fires in the next routine phase. `name` lets the
  // owner cancel it; the same name may be pending more than once.
  void Invoke(const void* owner, std::string name, float delaySeconds, std::function<void()> fn);
  // As Invoke, then again every `repeatRate` seconds of clock time, measured from the due time
  // so that the cadence does not drift. It fires at most once per frame: periods that a long
  // frame skipped over are dropped, not made up in a burst. A rate of 0 or less fires once in
  // every frame.
  void InvokeRepeating(const void* owner, std::string name, float delaySeconds, float repeatRate,
                       std::function<void()> fn);
  void CancelInvoke(const void* owner, const std::string& name);
  void CancelInvoke(const void* owner);
  bool IsInvoking(const void* owner, const std::string& name) const;

  // The routine phase: fires due invokes (in due-time order), then resumes the routines that
  // wait for the next frame, a condition or a time. Ticks must not nest.
  void TickRoutines();
  // The end-of-frame phase: resumes the routines waiting for the end of the frame.
  void TickEndOfFrame();

 private:
  struct Task;
  struct Timer;
  class Busy;

  void Resume(Task& t);
  void End(Task& t);
  void Stamp(Task& t);
  bool ReadyInRoutinePhase(Task& t);
  void FireInvokes();
  void AddTimer(const void* owner, std::string name, float delay, float rate, bool repeating,
                std::function<void()> fn);
  Task* Find(RoutineHandle h) const;
  void Compact();

  Clock& clock_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<std::unique_ptr<Timer>> timers_;
  uint64_t next_task_id_ = 0;
  uint64_t next_timer_seq_ = 0;
  uint64_t routine_ticks_ = 0;  // routine phases begun
  uint64_t end_of_frames_ = 0;  // end-of-frame phases begun
  int busy_ = 0;                // > 0 while the containers must not be compacted
  bool ticking_ = false;
  bool closing_ = false;
};

}  // namespace engine
