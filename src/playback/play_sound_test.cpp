// The sound of a play: where each frame of the play finds itself in the sound (offsets both
// ways, the loop after the last page, a play begun on a later page), and, through the real frame
// loop with the null device, that the sound's clock decides the pictures: over a minute's play at
// three speeds, on a device whose clock runs 1 % fast and holds a buffer, the picture shown is
// always the one the heard sound is at, within one frame, while the frame clock alone would
// have drifted pictures away; a change of speed starts the sound over at the page shown.
#include "playback/play_sound.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/test_support.h"
#include "playback/playback.h"

namespace pomelu {
namespace {

using playback::SoundTimeline;

TEST(PlaySound, EachFrameOfThePlayFindsItsPlaceInTheSound) {
  struct Case {
    const char* what;
    SoundTimeline t;  // firstPage, pageCount, framesPerPage, offsetPages
    int64_t playFrame, soundFrame;
  };
  const Case cases[] = {
      {"the first frame", {0, 3, 10, 0}, 0, 0},
      {"within the last page", {0, 3, 10, 0}, 25, 25},
      {"the loop after the last page", {0, 3, 10, 0}, 30, 0},
      {"the loop, twice over", {0, 3, 10, 0}, 67, 7},
      {"a page of silence first", {0, 3, 10, 1}, 5, -5},
      {"then the sound's start", {0, 3, 10, 1}, 12, 2},
      {"the first two pages' worth skipped", {0, 3, 10, -2}, 3, 23},
      {"a play begun on page 2", {2, 3, 10, 0}, 4, 24},
      {"which loops to page 0", {2, 3, 10, 0}, 14, 4},
      {"a play begun on page 1 of a sound that begins there", {1, 3, 10, 1}, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(playback::SoundFrameAt(c.t, c.playFrame), c.soundFrame) << c.what;
}

TEST(PlaySound, TheSourcePlaysSilenceOutsideTheSound) {
  // 25 frames of sound (frame i has the samples i+1, -(i+1)), pages of 10 frames, 4 pages, the
  // sound beginning at page 1.
  auto samples = std::make_shared<std::vector<int16_t>>();
  for (int i = 0; i < 25; ++i) samples->insert(samples->end(), {int16_t(i + 1), int16_t(-i - 1)});
  playback::PlaySoundSource src(samples, {0, 4, 10, 1});
  std::vector<int16_t> out(2 * 45, 99);
  // From frame 3 on, across three page boundaries: 7 frames of silence, the 25 frames of the
  // sound over pages 1 to 3, and the last 5 frames of page 3 silent again (the sound ended).
  src.Fill(out.data(), 3, 42);
  for (int f = 0; f < 42; ++f) {
    const int playFrame = 3 + f;
    const int want = playFrame >= 10 && playFrame < 35 ? playFrame - 10 + 1 : 0;
    ASSERT_EQ(out[2 * f], want) << "play frame " << playFrame;
    ASSERT_EQ(out[2 * f + 1], -want) << "play frame " << playFrame;
  }
  EXPECT_EQ(out[2 * 42], 99);  // nothing written past the frames asked for
}

// Which page's colour the play texture shows at the stroke (-1: none).
const engine::Color kPageColours[] = {{1, 0, 0, 1}, {0, 0.8f, 0, 1}, {0, 0, 1, 1}};
int PageShown(const std::vector<engine::Color32>& px, int w) {
  engine::Color32 c = px[size_t(120) * w + 60];
  for (int i = 0; i < 3; ++i)
    if (c == kPageColours[i].ToColor32()) return i;
  return -1;
}

bool RunUntil(testing::Editor& ed, const std::function<bool()>& done, int maxFrames = 20000) {
  for (int i = 0; i < maxFrames && !done(); ++i) ed.driver->Frame();
  return done();
}

TEST(PlaySound, TheSoundsClockKeepsThePicturesInStepForAMinuteAtThreeSpeeds) {
  struct Speed {
    float value;
    int interval;
  };
  for (Speed speed : {Speed{0.3f, 250}, Speed{0.6f, 80}, Speed{1.0f, 40}}) {
    SCOPED_TRACE(speed.interval);
    testing::Editor ed;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) ed.painter().OnBtnInsertClick();
      ed.driver->Frame();
      testing::AddStroke(ed, {10, 120}, {110, 120}, kPageColours[i]);
      ed.driver->Frame();
    }
    auto& device = dynamic_cast<engine::NullAudioOutput&>(ed.engine->audio());
    device.speed = 1.01;
    device.latencyFrames = 2000;
    auto silence = std::make_shared<std::vector<int16_t>>(size_t(2 * 48000 * 61), 0);
    auto& play = Inside(ed).playback;
    Inside(ed).playHooks.sound = [silence] { return playback::PlaySound{silence, 0}; };
    play.OnPlaySpeedChanged(speed.value);
    ASSERT_EQ(play.interval, speed.interval);
    ed.painter().OnBtnPlayClick();
    ASSERT_TRUE(RunUntil(ed, [&] { return play.soundDrives(); }));
    const int64_t fpp = playback::FramesPerPage(speed.interval);
    // One frame of the device's clock either way.
    const int64_t slack = int64_t(480 * device.speed) + 1;
    int frames = 0;
    for (; frames < 6000; ++frames) {
      ed.driver->Frame();
      const int64_t heard = device.HeardFrames();
      const int64_t shown = play.picturesShown - 1;
      ASSERT_GE(shown, std::max<int64_t>(0, heard - slack) / fpp) << "frame " << frames;
      ASSERT_LE(shown, (heard + slack) / fpp) << "frame " << frames;
      ASSERT_EQ(PageShown(play.texture2->pixels(), 120), int(shown % 3)) << "frame " << frames;
    }
    // The frame clock alone would have shown another picture by now: the test can tell.
    const int64_t byFrameClock = int64_t(frames) * 480 / fpp;
    EXPECT_GE(play.picturesShown - 1 - byFrameClock, 2);
    ed.painter().OnBtnPlayClick();
    ASSERT_TRUE(RunUntil(ed, [&] { return !play.busy(); }));
    EXPECT_FALSE(device.playing());
  }
}

// A change of speed lays the sound out again from the picture shown: the device starts over at
// that page's place in the sound, and the pictures follow the new pace. A device that runs far
// ahead (five times the frame clock) makes pictures due faster than frames come: those already
// past are passed over, and the picture shown is still the page the sound is at.
TEST(PlaySound, AChangeOfSpeedStartsOverAtThePageShownAndPastPicturesArePassedOver) {
  testing::Editor ed;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ed.painter().OnBtnInsertClick();
    ed.driver->Frame();
    testing::AddStroke(ed, {10, 120}, {110, 120}, kPageColours[i]);
    ed.driver->Frame();
  }
  auto& device = dynamic_cast<engine::NullAudioOutput&>(ed.engine->audio());
  device.keepSamples = true;
  // Frame f of the sound holds f + 1 (mod 30000) left and its negation right.
  auto counting = std::make_shared<std::vector<int16_t>>();
  for (int f = 0; f < 48000 * 20; ++f)
    counting->insert(counting->end(), {int16_t(f % 30000 + 1), int16_t(-(f % 30000 + 1))});
  auto& play = Inside(ed).playback;
  Inside(ed).playHooks.sound = [counting] { return playback::PlaySound{counting, 0}; };
  ed.painter().OnBtnPlayClick();  // 100 ms a page
  ASSERT_TRUE(RunUntil(ed, [&] { return play.soundDrives(); }));
  ed.driver->Frame(125);  // a few pictures in
  const int64_t shownBefore = play.picturesShown - 1;
  play.OnPlaySpeedChanged(1.0f);  // 40 ms a page
  ed.driver->Frame(2);
  // The sound started over at the place of the page shown at the change.
  const int64_t page = shownBefore % 3;
  const int64_t start = page * playback::FramesPerPage(100);
  ASSERT_GE(device.kept().size(), size_t(2));
  EXPECT_EQ(device.kept()[0], int16_t(start % 30000 + 1)) << "page " << page;
  EXPECT_EQ(play.picturesShown - 1, shownBefore) << "the page shown stays until its time is up";

  device.speed = 5;
  const int64_t fpp = playback::FramesPerPage(40);
  int passedOver = 0;
  for (int f = 0; f < 300; ++f) {
    const int before = play.picturesShown;
    ed.driver->Frame();
    passedOver += play.picturesShown - before > 1;
    const int64_t shown = play.picturesShown - 1;
    ASSERT_EQ(shown, shownBefore + device.HeardFrames() / fpp) << "frame " << f;
    ASSERT_EQ(PageShown(play.texture2->pixels(), 120), int(shown % 3)) << "frame " << f;
  }
  EXPECT_GT(passedOver, 10);
  ed.painter().OnBtnPlayClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return !play.busy(); }));
}

}  // namespace
}  // namespace pomelu
