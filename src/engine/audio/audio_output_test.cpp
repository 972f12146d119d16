// The null sound device: it takes exactly the frames the frame clock covers (a minute of 0.01 s
// frames is a minute of samples, no frame lost to rounding), hands the source consecutive
// frames, and its clock follows its own speed and latency, as a real card's would.
#include "engine/audio/audio_output.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Each frame's left sample is its frame number (mod 2^15), the right one its negation.
class CountingSource : public AudioSource {
 public:
  void Fill(int16_t* out, int64_t first, int frames) const override {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = int16_t((first + i) % 32768);
      out[2 * i + 1] = int16_t(-((first + i) % 32768));
    }
  }
};

TEST(NullAudioOutput, TakesWhatTheFrameClockCoversInOrder) {
  NullAudioOutput out;
  out.keepSamples = true;
  EXPECT_EQ(out.HeardFrames(), 0);
  out.Advance(0.01);  // nothing plays: nothing is taken
  out.Play(std::make_shared<CountingSource>());
  for (int f = 0; f < 6000; ++f) out.Advance(0.01);
  EXPECT_EQ(out.consumed(), 60 * AudioOutput::kRate);
  EXPECT_EQ(out.HeardFrames(), 60 * AudioOutput::kRate);
  ASSERT_EQ(out.kept().size(), size_t(60 * AudioOutput::kRate * 2));
  for (size_t i = 0; i < out.kept().size() / 2; i += 997) {
    ASSERT_EQ(out.kept()[2 * i], int16_t(i % 32768)) << "frame " << i;
    ASSERT_EQ(out.kept()[2 * i + 1], int16_t(-int64_t(i % 32768)));
  }
  // A long stall is taken whole, in pieces.
  out.Advance(1.5);
  EXPECT_EQ(out.consumed(), 61 * AudioOutput::kRate + AudioOutput::kRate / 2);
  out.Stop();
  EXPECT_FALSE(out.playing());
  EXPECT_EQ(out.HeardFrames(), 0);
}

TEST(NullAudioOutput, ItsClockFollowsItsSpeedAndLatency) {
  NullAudioOutput out;
  out.speed = 1.01;
  out.latencyFrames = 1000;
  out.Play(std::make_shared<CountingSource>());
  out.Advance(0.01);
  EXPECT_EQ(out.HeardFrames(), 0);  // still in the device's buffer
  for (int f = 1; f < 100; ++f) out.Advance(0.01);
  EXPECT_EQ(out.consumed(), 48480);
  EXPECT_EQ(out.HeardFrames(), 47480);
  // A new play starts its clock at 0.
  out.Play(std::make_shared<CountingSource>());
  EXPECT_EQ(out.consumed(), 0);
}

}  // namespace
}  // namespace engine
