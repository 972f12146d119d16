// The window loop under SDL's dummy video driver: a short run writes a line per frame.
#include "engine/frontend/sdl_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

namespace engine {
namespace {

TEST(Window, WritesOneFrameTimeLinePerFrame) {
  // No window shows: the dummy driver draws nowhere, and the loop must be told it may use it.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("POMELU_ALLOW_DUMMY_VIDEO", "1", 1);
  EngineConfig c;
  c.screenWidth = 32;
  c.screenHeight = 64;
  Engine engine(c);
  std::ostringstream out;
  FrameTimes times(out);
  WindowOptions o;
  o.width = 32;
  o.height = 64;
  o.maxFrames = 5;
  o.frameTimes = &times;
  ASSERT_EQ(RunWindow(engine, o), 0);
  std::istringstream lines(out.str());
  const std::regex wellFormed(R"(([0-9]+) [0-9]+\.[0-9]{3})");
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, wellFormed)) << line;
    EXPECT_EQ(std::stoi(m[1]), ++n);
  }
  EXPECT_EQ(n, 5);
}

}  // namespace
}  // namespace engine
