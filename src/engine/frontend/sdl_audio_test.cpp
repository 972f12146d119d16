// SDL's audio device under SDL's dummy audio driver, which pulls the callback on its own thread
// at the device's pace: the device opens on its thread after Prepare, a play hands the source
// consecutive frames from 0 and the clock stays behind what was handed over, a new play starts
// the clock again, and Stop silences it.
#include "engine/frontend/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace engine {
namespace {

// Notes the frames the device asked for, in order.
class CountingSource : public AudioSource {
 public:
  mutable std::atomic<int64_t> next{0};
  mutable std::atomic<bool> inOrder{true};
  void Fill(int16_t* out, int64_t first, int frames) const override {
    if (first != next.load()) inOrder = false;
    for (int i = 0; i < frames * AudioOutput::kChannels; ++i) out[i] = 1;
    next = first + frames;
  }
};

// Waits (a real device's pace, up to 5 s) until `done`.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return done();
}

TEST(SdlAudio, OpensBesideTheFramesAndItsClockFollowsWhatItTook) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioOutput out;
  EXPECT_FALSE(out.playing());
  out.Prepare();
  ASSERT_TRUE(Eventually([&] { return out.prepared(); }));
  ASSERT_TRUE(out.Open()) << SDL_GetError();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto source = std::make_shared<CountingSource>();
    out.Play(source);
    EXPECT_TRUE(out.playing());
    ASSERT_TRUE(Eventually([&] { return out.HeardFrames() > 2000; }));
    EXPECT_LE(out.HeardFrames(), source->next.load());
    EXPECT_TRUE(source->inOrder.load());
  }
  out.Stop();
  EXPECT_FALSE(out.playing());
  EXPECT_EQ(out.HeardFrames(), 0);
}

}  // namespace
}  // namespace engine
