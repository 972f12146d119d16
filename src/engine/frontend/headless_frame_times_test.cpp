// Frame times of scripted runs: which frame the commands' work is counted in, and that a
// screenshot's cost is not, nor is the wait for background work. The clock is the test's: the
// scene's work and the commands move it on by known amounts, so every line has an exact expected
// value.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/frontend/headless.h"

namespace engine {
namespace {

// "Main Camera" for a bare engine: each frame's update costs 4 ms of the test's clock, and the
// operation "Work MS" costs MS.
class Worker : public Behaviour {
 public:
  double* now = nullptr;
  void Awake() override {
    RegisterOperation("Work", [this](const Args& a) { *now += ArgFloat(a, 0) / 1000; });
  }
  void Update() override { *now += 0.004; }
};

struct ScriptedRun {
  ScriptedRun()
      : engine(Config()), driver(engine), times(out, [this] {
          const double t = now;
          if (afterClockRead) afterClockRead();
          return t;
        }) {
    engine.scene().CreateObject("Main Camera")->AddComponent<Worker>()->now = &now;
    // A screenshot costs half a second here; none of it may show in a frame.
    driver.SetScreenshotSink([this](const std::string&, const std::vector<Color32>&, int, int) {
      now += 0.5;
      ++screenshots;
      return true;
    });
    driver.SetFrameTimes(&times);
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.screenWidth = 32;
    c.screenHeight = 64;
    return c;
  }
  double now = 50;
  std::function<void()> afterClockRead;
  int screenshots = 0;
  std::ostringstream out;
  Engine engine;
  HeadlessDriver driver;
  FrameTimes times;
};

TEST(HeadlessFrameTimes, EachFrameCountsTheCommandsBeforeItButNoScreenshot) {
  ScriptedRun run;
  std::ostringstream err;
  ASSERT_EQ(run.driver.RunScript("call Work 1.5\n"  // the run's first frame comes before this
                                 "frame\n"
                                 "down 0 10 10\n"
                                 "move 0 12 10\n"
                                 "frame 2\n"
                                 "screenshot a.png\n"
                                 "call Work 2\n"
                                 "frame\n"
                                 "screenshot b.png\n",  // after the last frame: no line
                                 err),
            0)
      << err.str();
  EXPECT_EQ(run.screenshots, 2);
  EXPECT_EQ(run.out.str(),
            "1 4.000\n"
            "2 5.500\n"
            "3 4.000\n"
            "4 4.000\n"
            "5 6.000\n");
}

TEST(HeadlessFrameTimes, FramesStepThroughTheDriverGetALineEach) {
  ScriptedRun run;
  run.driver.Frame(3);
  run.driver.Drag(0, {2, 2}, {20, 20}, 4);  // down, 4 moves, lift: 1 + 4 + 2 frames
  ASSERT_TRUE(run.driver.Screenshot("c.png"));
  run.driver.Frame();
  std::istringstream lines(run.out.str());
  int expected = 0;
  for (std::string line; std::getline(lines, line);) {
    ++expected;
    EXPECT_EQ(line, std::to_string(expected) + " 4.000");
  }
  EXPECT_EQ(expected, 3 + 7 + 1);
}

// Background work that takes a second of the test's clock while the driver waits for it before
// a frame: the wait is not the frame's.
TEST(HeadlessFrameTimes, TheWaitForBackgroundWorkIsNotCounted) {
  ScriptedRun run;
  run.driver.Frame();  // the run's first frame
  // The work starts once the clock was read next: as the driver's wait begins, after frame 1
  // has ended.
  std::atomic<bool> go{false};
  run.afterClockRead = [&] { go.store(true, std::memory_order_release); };
  std::thread worker([&run, &go, task = BackgroundTask("slow work")]() mutable {
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
    run.now += 1.0;  // read again only after the wait has seen the task end
    task.Finish();
  });
  std::ostringstream err;
  ASSERT_EQ(run.driver.RunScript("frame\n", err), 0) << err.str();
  worker.join();
  EXPECT_EQ(run.out.str(), "1 4.000\n2 4.000\n");
}

}  // namespace
}  // namespace engine
