// The headless driver and background work: every frame, and the script command `wait`, first
// waits for the work started so far, and work that never settles ends a script with exit status
// 3 and its name instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

#include "engine/frontend/headless.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

EngineConfig SmallScreen() {
  EngineConfig c;
  c.screenWidth = 32;
  c.screenHeight = 64;
  return c;
}

// Work that ends a while after it was started, slow enough to be caught unfinished.
struct SlowWork {
  std::atomic<int> result{0};
  std::thread thread;
  void Start(int value) {
    thread = std::thread([this, value, task = BackgroundTask("slow work")]() mutable {
      std::this_thread::sleep_for(30ms);
      result = value;
      task.Finish();
    });
  }
  ~SlowWork() {
    if (thread.joinable()) thread.join();
  }
};

TEST(HeadlessBackgroundWork, FramesAndWaitGoOnOnlyOnceTheWorkStartedSoFarHasEnded) {
  Engine engine(SmallScreen());
  HeadlessDriver driver(engine);
  std::ostringstream err;
  ASSERT_EQ(driver.RunScript("frame\n", err), 0) << err.str();
  const int64_t frames = engine.clock().frameCount();

  SlowWork a;
  a.Start(1);
  ASSERT_EQ(driver.RunScript("wait\n", err), 0) << err.str();
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(engine.clock().frameCount(), frames);  // waiting steps no frame

  SlowWork b;
  b.Start(2);
  driver.Frame();
  EXPECT_EQ(b.result, 2);
  EXPECT_EQ(engine.clock().frameCount(), frames + 1);
  EXPECT_EQ(driver.stuckWork(), "");
}

TEST(HeadlessBackgroundWork, WorkThatNeverEndsStopsTheScriptWithStatus3AndItsName) {
  struct Case {
    const char* script;
    const char* line;  // where the run stops
  };
  for (const Case& c :
       {Case{"frame 5\nframe\n", "script line 1: "}, Case{"wait\nframe\n", "script line 1: "},
        Case{"# the lift\ndrag 0 1 1 20 20 4\n", "script line 2: "},
        Case{"key space\n", "script line 1: "}}) {
    SCOPED_TRACE(c.script);
    Engine engine(SmallScreen());
    HeadlessDriver driver(engine);
    driver.SetBackgroundTimeout(20ms);
    std::ostringstream err;
    ASSERT_EQ(driver.RunScript("frame\n", err), 0) << err.str();
    const int64_t frames = engine.clock().frameCount();
    BackgroundTask never("never-ending test work");
    BackgroundTask waiting("test work waiting for the main thread");
    BackgroundHandOver handOver;
    handOver.Await(waiting);  // settled: not named
    EXPECT_EQ(driver.RunScript(c.script, err), 3);
    EXPECT_EQ(err.str(),
              std::string(c.line) +
                  "background work did not finish within 20 ms: never-ending test work\n");
    EXPECT_EQ(engine.clock().frameCount(), frames);  // no frame once the work got stuck
    EXPECT_NE(driver.stuckWork(), "");
    err.str("");
  }
}

}  // namespace
}  // namespace engine
