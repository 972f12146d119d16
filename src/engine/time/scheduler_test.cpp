// Tests of the routine and invoke scheduler, driving the clock and both phases by hand.
#include "engine/time/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// Runs frames as the frame loop does and labels every logged event with the frame and phase it
// happened in ("f2 routines"), so a test reads as a timeline.
class SchedulerTest : public ::testing::Test {
 public:
  Clock clock;
  // Keeps a reference to `clock`, so `clock` has to be declared first: it is built before the
  // scheduler and destroyed after it.
  Scheduler sched{clock};
  std::vector<std::string> log;
  std::string phase = "update";

  // Advances the clock and stops in the update phase, where behaviours would start routines.
  void BeginFrame(double dt) {
    clock.Advance(dt);
    phase = "update";
  }
  void FinishFrame() {
    // Set before the tick so that whatever the tick logs carries this label. After FinishFrame()
    // the phase stays "end" until the next BeginFrame().
    phase = "routines";
    sched.TickRoutines();
    phase = "end";
    sched.TickEndOfFrame();
  }
  // A step of 0.25 is exact in binary, so sums such as 1.75 are exact too and tests may compare
  // times with ==.
  void Frame(double dt = 0.25) {
    BeginFrame(dt);
    FinishFrame();
  }
  void Frames(int n, double dt = 0.25) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // The frame count is 0 until the first BeginFrame(), so work started before any frame is
  // labelled "f0 update".
  std::string Now() const { return "f" + std::to_string(clock.frameCount()) + " " + phase; }
  void Mark(const std::string& what) { log.push_back(what + " " + Now()); }
};

// Counts destructions, to show that a stopped routine's locals are destroyed.
struct Tracker {
  int* destroyed;
  ~Tracker() { ++*destroyed; }
};

// Started in frame 1's update, it resumes in f2's routine phase, ends f2 and f3 in the
// end-of-frame phase, and finishes in f4's routine phase.
Routine PhaseWalk(SchedulerTest* t) {
  t->Mark("start");
  co_await NextFrame{};
  t->Mark("next");
  co_await EndOfFrame{};
  t->Mark("eof");
  co_await EndOfFrame{};  // awaited at the end of a frame: the end of the next one
  t->Mark("eof");
  co_await NextFrame{};
  t->Mark("done");
}

TEST_F(SchedulerTest, RoutineWalksThroughThePhasesInOrder) {
  BeginFrame(0.25);
  RoutineHandle h = sched.Start(PhaseWalk(this), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"start f1 update"}) << "runs synchronously when started";
  FinishFrame();
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"start f1 update", "next f2 routines", "eof f2 end",
                                           "eof f3 end", "done f4 routines"}));
  EXPECT_FALSE(sched.IsRunning(h));
  sched.Stop(h);  // an ended handle is harmless
}

// Takes two frames when it succeeds and one when `fail` is set. The Tracker counts the frame's
// destruction whether the body returns, throws or is stopped.
Routine Inner(SchedulerTest* t, int* destroyed, bool fail) {
  Tracker tr{destroyed};
  t->Mark("inner");
  co_await NextFrame{};
  if (fail) throw std::runtime_error("inner failed");
  co_await NextFrame{};
  t->Mark("inner done");
}

// Awaits three inner routines in turn: one that succeeds, one whose exception has to surface at
// the co_await here, and one held in a variable so that it can be awaited again after its end.
Routine Outer(SchedulerTest* t, int* destroyed) {
  Tracker tr{destroyed};
  co_await Inner(t, destroyed, false);
  t->Mark("outer after inner");
  try {
    co_await Inner(t, destroyed, true);
  } catch (const std::runtime_error& e) {
    t->Mark(std::string("caught ") + e.what());
  }
  Routine finished = Inner(t, destroyed, false);
  co_await finished;
  co_await finished;  // already finished: goes on without waiting
  t->Mark("outer done");
}

TEST_F(SchedulerTest, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
  int destroyed = 0;
  sched.Start(Outer(this, &destroyed), nullptr);
  // Inner runs f0 to f2, the failing one f2 to f3 and the last f3 to f5. Each handover happens
  // within one tick, so five frames suffice and the sixth would show stray work.
  Frames(6);
  EXPECT_EQ(log, (std::vector<std::string>{"inner f0 update", "inner done f2 routines",
                                           "outer after inner f2 routines", "inner f2 routines",
                                           "caught inner failed f3 routines", "inner f3 routines",
                                           "inner done f5 routines", "outer done f5 routines"}));
  // Three Inner frames and the Outer frame.
  EXPECT_EQ(destroyed, 4);
}

Routine WaitFor(SchedulerTest* t, std::function<bool()> pred) {
  co_await WaitUntil{std::move(pred)};
  t->Mark("go");
}

TEST_F(SchedulerTest, WaitUntilChecksOncePerFrameInTheRoutinePhase) {
  int calls = 0;
  bool open = false;
  sched.Start(WaitFor(this,
                      [&] {
                        ++calls;
                        // The first check runs inside Start() in the update phase and the later
                        // ones in the routine phase, so seeing "end" would mean that
                        // TickEndOfFrame() polls conditions too.
                        EXPECT_NE(phase, "end");
                        return open;
                      }),
              nullptr);
  Frames(3);
  EXPECT_EQ(calls, 4);  // once at the co_await, then once in each frame
  EXPECT_TRUE(log.empty());
  BeginFrame(0.25);
  // Opened during frame 4's update, so the check in that same frame's routine phase sees it.
  open = true;
  FinishFrame();
  EXPECT_EQ(log, std::vector<std::string>{"go f4 routines"});

  log.clear();
  sched.Start(WaitFor(this, [] { return true; }), nullptr);
  // The label still reads "end" from the last FinishFrame(), which shows that the routine ran to
  // its finish inside Start() without a tick.
  EXPECT_EQ(log, std::vector<std::string>{"go f4 end"}) << "a condition that holds costs no frame";
}

TEST_F(SchedulerTest, PredicateMayStopItsOwnRoutine) {
  int destroyed = 0;
  RoutineHandle h;
  // The lambda has no captures and takes its data as parameters: those are copied into the
  // coroutine frame, while captures would live in the temporary lambda object, gone once this
  // statement ends. The other inline routines do the same.
  h = sched.Start(
      [](SchedulerTest* t, int* destroyed, RoutineHandle* self) -> Routine {
        Tracker tr{destroyed};
        co_await WaitUntil{[t, self] {
          // The first check happens inside Start(), before `h` has been assigned. Holding back
          // until frame 2 makes sure that `self` points to a filled handle.
          if (t->clock.frameCount() < 2) return false;
          t->sched.Stop(*self);
          return true;  // ignored: the routine is gone
        }};
        t->Mark("must not run");
      }(this, &destroyed, &h),
      nullptr);
  Frames(3);
  EXPECT_FALSE(sched.IsRunning(h));
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(log.empty());
}

Routine WaitForThrowing(SchedulerTest* t, int* calls) {
  try {
    co_await WaitUntil{[calls] {
      // Call 1 is the check at the co_await during Start(); call 2 is the one in frame 1's tick.
      // The throw therefore happens while the scheduler is polling, and still has to reach the
      // catch around the co_await.
      if (++*calls == 2) throw std::runtime_error("bad predicate");
      return false;
    }};
  } catch (const std::runtime_error&) {
    t->Mark("caught");
  }
}

TEST_F(SchedulerTest, PredicateThatThrowsRaisesInsideTheRoutine) {
  int calls = 0;
  sched.Start(WaitForThrowing(this, &calls), nullptr);
  Frame();
  EXPECT_EQ(log, std::vector<std::string>{"caught f1 routines"});
}

Routine Sleep(SchedulerTest* t, double seconds) {
  co_await WaitSeconds{seconds};
  t->Mark("woke");
}

TEST_F(SchedulerTest, WaitSecondsFollowsTheScaledClock) {
  struct Case {
    double seconds;
    int frame;  // started in frame 1's update at time 0.25; frames last 0.25 s
  };
  // From time 0.25, a wait of 0.5 is due at 0.75, which is frame 3; 0.6 is due at 0.85, first
  // reached at 1.0 in frame 4. Zero, negative and NaN waits still skip frame 1's own tick and wake
  // in frame 2.
  for (Case c : {Case{0.5, 3}, Case{0.6, 4}, Case{0.0, 2}, Case{-1.0, 2},
                 Case{std::numeric_limits<double>::quiet_NaN(), 2}}) {
    Clock clk;
    Scheduler s(clk);
    int woke_in = 0;
    clk.Advance(0.25);
    s.Start(
        [](Clock* clk, int* woke_in, double sec) -> Routine {
          co_await WaitSeconds{sec};
          *woke_in = int(clk->frameCount());
        }(&clk, &woke_in, c.seconds),
        nullptr);
    // Frame 1's clock step was taken before Start(), so the first pass just ticks. A routine that
    // does not wake by frame 5 leaves `woke_in` at 0 and fails the check.
    for (int f = 1; f < 6 && !woke_in; ++f) {
      if (f > 1) clk.Advance(0.25);
      s.TickRoutines();
      s.TickEndOfFrame();
    }
    EXPECT_EQ(woke_in, c.frame) << c.seconds << " s";
  }

  // Paused scaled time holds the wait however many frames pass.
  sched.Start(Sleep(this, 0.5), nullptr);
  clock.SetTimeScale(0);
  // Frames 1 to 5 pass with the time held at 0. With the scale back at 1, frame 6 reaches 0.25 and
  // frame 7 reaches 0.5, the due time.
  Frames(5);
  EXPECT_TRUE(log.empty());
  clock.SetTimeScale(1);
  Frames(2);
  EXPECT_EQ(log, std::vector<std::string>{"woke f7 routines"});
}

Routine Guarded(SchedulerTest* t, int* destroyed, Scheduler* s, RoutineHandle* self) {
  Tracker tr{destroyed};
  t->Mark("run");
  co_await NextFrame{};
  // `self` is read here, in frame 1, after Start() has returned and the test has stored the
  // handle. The routine is running, so the next Mark still happens and the co_await after it is
  // where the frame is destroyed.
  s->Stop(*self);
  t->Mark("stopped myself");
  co_await NextFrame{};
  t->Mark("must not run");
}

TEST_F(SchedulerTest, RoutineThatStopsItselfEndsAtItsNextSuspension) {
  int destroyed = 0;
  RoutineHandle h;
  h = sched.Start(Guarded(this, &destroyed, &sched, &h), nullptr);
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"run f0 update", "stopped myself f1 routines"}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(sched.IsRunning(h));
}

// Has no end of its own, so its Tracker counts just when something stops it. `name` is taken by
// value because a reference to the caller's temporary string would dangle after the first
// suspension.
Routine Forever(SchedulerTest* t, int* destroyed, std::string name) {
  Tracker tr{destroyed};
  for (;;) {
    co_await NextFrame{};
    t->Mark(name);
  }
}

Routine NestedForever(SchedulerTest* t, int* destroyed) {
  Tracker tr{destroyed};
  co_await Forever(t, destroyed, "nested");
}

TEST_F(SchedulerTest, StopAllOfAnOwnerDestroysItsFramesAndLeavesOthers) {
  int a = 0, b = 0;
  // Only the addresses of these two matter: they serve as owner keys.
  int owner_a = 0, owner_b = 0;
  sched.Start(NestedForever(this, &a), &owner_a);
  sched.Start(Forever(this, &a, "a"), &owner_a);
  RoutineHandle other = sched.Start(Forever(this, &b, "b"), &owner_b);
  Frame();
  sched.StopAll(&owner_a);
  EXPECT_EQ(a, 3) << "outer, nested inner and the plain routine";
  log.clear();
  Frame();
  EXPECT_EQ(log, std::vector<std::string>{"b f2 routines"});
  EXPECT_TRUE(sched.IsRunning(other));
  EXPECT_EQ(b, 0);
  sched.Stop(other);
  EXPECT_EQ(b, 1);
}

TEST_F(SchedulerTest, RoutineStoppedDuringATickDoesNotResume) {
  int destroyed = 0;
  RoutineHandle victim;
  sched.Start(
      [](SchedulerTest* t, Scheduler* s, RoutineHandle* victim) -> Routine {
        co_await NextFrame{};
        t->Mark("stopper");
        s->Stop(*victim);
      }(this, &sched, &victim),
      nullptr);
  // Started second, so the stopper is resumed first in frame 1, when the victim's own wait is over
  // as well. In the other order the victim would log once before being stopped. The handle is
  // filled here, before the tick in which the stopper reads it.
  victim = sched.Start(Forever(this, &destroyed, "victim"), nullptr);
  Frames(2);
  EXPECT_EQ(log, std::vector<std::string>{"stopper f1 routines"});
  EXPECT_EQ(destroyed, 1);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerEndsItsRoutines) {
  int destroyed = 0;
  {
    // The inner scope makes the destructor run before the count is checked: two frames for the
    // nested pair and one for "x".
    Scheduler s(clock);
    s.Start(NestedForever(this, &destroyed), nullptr);
    s.Start(Forever(this, &destroyed, "x"), nullptr);
  }
  EXPECT_EQ(destroyed, 3);
}

TEST_F(SchedulerTest, RoutinesStartedDuringATickFirstResumeInALaterOne) {
  // From an invoke callback, from a running routine, and from an end-of-frame resumption.
  sched.Invoke(nullptr, "spawn", 0, [this] {
    sched.Start(
        [](SchedulerTest* t) -> Routine {
          t->Mark("from invoke");
          co_await NextFrame{};
          t->Mark("from invoke resumed");
        }(this),
        nullptr);
  });
  sched.Start(
      [](SchedulerTest* t, Scheduler* s) -> Routine {
        co_await NextFrame{};
        s->Start(
            [](SchedulerTest* t) -> Routine {
              co_await NextFrame{};
              t->Mark("from routine resumed");
            }(t),
            nullptr);
        // Resumes at the end of frame 1 and starts a routine that waits for an end of frame as
        // well. That one must not run in the phase in progress, so it logs at the end of frame 2.
        co_await EndOfFrame{};
        s->Start(
            [](SchedulerTest* t) -> Routine {
              co_await EndOfFrame{};
              t->Mark("from end of frame resumed");
            }(t),
            nullptr);
      }(this, &sched),
      nullptr);
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "from invoke f1 routines", "from invoke resumed f2 routines",
                     "from routine resumed f2 routines", "from end of frame resumed f2 end"}));
}

TEST_F(SchedulerTest, ExceptionInARoutineComesOutOfTheTickAndOthersGoOn) {
  EXPECT_THROW(sched.Start(
                   []() -> Routine {
                     throw std::runtime_error("at once");
                     // Never reached, but it makes the lambda a coroutine. Without it this would
                     // be an ordinary function that throws while the argument is built, and
                     // Start() would not be entered at all.
                     co_return;
                   }(),
                   nullptr),
               std::runtime_error);

  RoutineHandle bad = sched.Start(
      []() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("later");
      }(),
      nullptr);
  int destroyed = 0;
  sched.Start(Forever(this, &destroyed, "good"), nullptr);
  clock.Advance(0.25);
  // The failing routine was started first, so its exception cuts the phase short before "good" is
  // reached; that one logs nothing in frame 1 and goes on in frame 2.
  EXPECT_THROW(sched.TickRoutines(), std::runtime_error);
  EXPECT_FALSE(sched.IsRunning(bad));
  sched.TickEndOfFrame();
  Frame();
  EXPECT_EQ(log, std::vector<std::string>{"good f2 routines"})
      << "skipped in the failed phase only";
  // A null owner is a group like any other. Stopping here also matters for lifetime: `sched`
  // outlives this function's locals, and the Tracker writes to `destroyed` when its frame goes.
  sched.StopAll(nullptr);
  EXPECT_EQ(destroyed, 1);
}

// --- Invokes ---

TEST_F(SchedulerTest, InvokeFiresInTheFirstFrameThatReachesItsDelay) {
  struct Case {
    float delay;
    int frame;  // scheduled in frame 1's update at time 0.25; frames last 0.25 s
  };
  // From time 0.25, a delay of 0.25 is due at 0.5 in frame 2, 0.3 at 0.55 so in frame 3, and 1.0
  // at 1.25 in frame 5. Unlike WaitSeconds, a zero, negative or NaN delay is met by frame 1's own
  // tick.
  for (Case c : {Case{0, 1}, Case{-3, 1}, Case{std::nanf(""), 1}, Case{0.25f, 2}, Case{0.3f, 3},
                 Case{1.0f, 5}}) {
    Clock clk;
    Scheduler s(clk);
    int fired_in = 0, fired = 0;
    clk.Advance(0.25);
    s.Invoke(nullptr, "x", c.delay, [&] {
      fired_in = int(clk.frameCount());
      ++fired;
    });
    // Runs two frames past the latest expected one, so that a second firing would show in `fired`.
    for (int f = 1; f <= 7; ++f) {
      if (f > 1) clk.Advance(0.25);
      s.TickRoutines();
    }
    EXPECT_EQ(fired_in, c.frame) << c.delay;
    EXPECT_EQ(fired, 1) << c.delay;
  }
}

TEST_F(SchedulerTest, InvokeWithNoDelayFromACallbackWaitsForTheNextTick) {
  std::function<void()> again = [&] {
    Mark("fire");
    // The new invoke is due at the current time already. If the tick under way picked it up, the
    // callback would keep feeding itself and the tick would not end.
    sched.Invoke(this, "again", 0, again);
  };
  sched.Invoke(this, "again", 0, again);
  Frames(3);
  EXPECT_EQ(log,
            (std::vector<std::string>{"fire f1 routines", "fire f2 routines", "fire f3 routines"}));
}

TEST_F(SchedulerTest, CancelInvokeByNameAndByOwner) {
  int a = 0, b = 0;
  int fired_keep = 0, fired_a = 0, fired_b = 0;
  sched.Invoke(&a, "keep", 0.5f, [&] { ++fired_keep; });
  sched.Invoke(&a, "drop", 0.5f, [&] { ++fired_a; });
  sched.Invoke(&a, "drop", 0.75f, [&] { ++fired_a; });
  sched.Invoke(&b, "drop", 0.5f, [&] { ++fired_b; });
  EXPECT_TRUE(sched.IsInvoking(&a, "drop"));
  sched.CancelInvoke(&a, "drop");
  EXPECT_FALSE(sched.IsInvoking(&a, "drop")) << "every pending one of that name";
  EXPECT_TRUE(sched.IsInvoking(&a, "keep"));
  EXPECT_TRUE(sched.IsInvoking(&b, "drop")) << "other owners keep theirs";
  // Reaches time 1.0, past the longest delay of 0.75, so a cancelled invoke that survived would
  // have fired.
  Frames(4);
  EXPECT_EQ(fired_keep, 1);
  EXPECT_EQ(fired_a, 0);
  EXPECT_EQ(fired_b, 1);
  EXPECT_FALSE(sched.IsInvoking(&a, "keep")) << "a fired invoke is no longer pending";

  sched.Invoke(&a, "x", 0, [&] { ++fired_a; });
  sched.InvokeRepeating(&a, "y", 0, 0.25f, [&] { ++fired_a; });
  sched.CancelInvoke(&a);
  Frames(2);
  EXPECT_EQ(fired_a, 0);
}

TEST_F(SchedulerTest, CallbackCanCancelAnotherDueInTheSameTick) {
  int fired = 0;
  // Both are due at 0.25 in frame 1, and the one scheduled first fires first. The second must be
  // dropped although it was already due when the tick began.
  sched.Invoke(nullptr, "first", 0.25f, [&] { sched.CancelInvoke(nullptr, "second"); });
  sched.Invoke(nullptr, "second", 0.25f, [&] { ++fired; });
  Frames(3);
  EXPECT_EQ(fired, 0);
}

TEST_F(SchedulerTest, RepeatingInvokeKeepsItsCadenceAndDropsMissedPeriods) {
  BeginFrame(0.25);  // time 0.25
  std::vector<double> at;
  sched.InvokeRepeating(this, "tick", 0.5f, 0.5f, [&] { at.push_back(clock.time()); });
  FinishFrame();
  Frames(6);  // up to time 1.75
  EXPECT_EQ(at, (std::vector<double>{0.75, 1.25, 1.75}));
  // Due times 2.25, 2.75, 3.25 and 3.75 have all been reached by now, yet one call stands for
  // them. Counting on from the due times gives 4.25 next, so the frame at 4.0 stays silent.
  Frame(2.0);  // time 3.75: three periods passed, it fires once
  Frames(2);   // 4.0, 4.25: next due 4.25, aligned with the original cadence
  EXPECT_EQ(at, (std::vector<double>{0.75, 1.25, 1.75, 3.75, 4.25}));
  EXPECT_TRUE(sched.IsInvoking(this, "tick"));
}

TEST_F(SchedulerTest, RepeatingInvokeCanCancelItselfAndZeroRateFiresEveryFrame) {
  int every = 0, self = 0;
  sched.InvokeRepeating(this, "every", 0, 0, [&] { ++every; });
  sched.InvokeRepeating(this, "self", 0, 0.25f, [&] {
    // Cancels from inside its own second call, in frame 2. The scheduler must neither rearm it
    // afterwards nor destroy the callback while it runs.
    if (++self == 2) sched.CancelInvoke(this, "self");
  });
  Frames(5);
  EXPECT_EQ(every, 5);
  EXPECT_EQ(self, 2);
  EXPECT_FALSE(sched.IsInvoking(this, "self"));
}

}  // namespace
}  // namespace engine
