// Tests of the log line: its exact text, long messages, and whole lines from many threads.
#include "engine/platform/log.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(Log, WritesPrefixedFormattedLine) {
  struct Case {
    std::string expected;
    void (*log)();
  };
  const Case cases[] = {
      {"pomelu: plain text\n", [] { Log("plain text"); }},
      {"pomelu: page 3: a_0.data could not be read: gone\n",
       [] { Log("page %d: %s could not be read: %s", 3, "a_0.data", "gone"); }},
      {"pomelu: \n", [] { Log("%s", ""); }},
      // Longer than any fixed first buffer: nothing is cut.
      {"pomelu: " + std::string(1000, 'x') + "!\n",
       [] { Log("%s!", std::string(1000, 'x').c_str()); }},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    c.log();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
  }
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4, kLines = 200;
  // Long enough that a line written in pieces would likely be split by another thread's.
  const std::string filler(300, '-');
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kLines; ++i) Log("thread %d line %d %s", t, i, filler.c_str());
    });
  for (auto& th : threads) th.join();
  std::istringstream out(::testing::internal::GetCapturedStderr());
  std::map<std::string, int> seen;
  for (std::string line; std::getline(out, line);) ++seen[line];
  int whole = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) {
      const std::string expected =
          "pomelu: thread " + std::to_string(t) + " line " + std::to_string(i) + " " + filler;
      whole += seen[expected] == 1;
    }
  EXPECT_EQ(whole, kThreads * kLines);
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines)) << "some lines were split or merged";
}

}  // namespace
}  // namespace engine
