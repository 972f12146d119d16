// The MP4 writer read back through the decoder: one frame per picture at the given rate, H.264
// in yuv420p, each frame close to its own picture; odd sizes; failures leave no file behind; a
// sound carried as AAC from the first picture to the end of the pictures or of the sound.
#include "video/mp4_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/testing/ffprobe.h"
#include "engine/testing/temp_dir.h"
#include "video/mp4_reader.h"

namespace pomelu::video {
namespace {

namespace fs = std::filesystem;
using engine::Color32;

// Picture i: white paper with a coloured band whose height and colour depend on i.
std::vector<Color32> Page(int w, int h, int i) {
  static const Color32 kInk[] = {{20, 20, 20, 255}, {200, 30, 30, 255}, {30, 160, 60, 255},
                                 {40, 60, 200, 255}, {240, 200, 20, 255}};
  std::vector<Color32> p(size_t(w) * h, Color32{255, 255, 255, 255});
  const int y0 = (h * (i % 5)) / 6, y1 = y0 + h / 6;
  for (int y = y0; y < y1; ++y)
    for (int x = w / 8; x < w - w / 8; ++x) p[size_t(y) * w + x] = kInk[i % 5];
  return p;
}

// Mean absolute difference per channel over the decoded area (the top-left w × h of `page`).
double MeanError(const std::vector<Color32>& page, int pageW, const std::vector<Color32>& got,
                 int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color32 a = page[size_t(y) * pageW + x], b = got[size_t(y) * w + x];
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  return sum / (3.0 * w * h);
}

TEST(Mp4Encoder, EveryPictureIsOneFrameAtTheRateAndDecodesToItself) {
  struct Case {
    int w, h, fpsNum, fpsDen, pages;
  };
  // Even and odd sizes (an odd one loses a column and a row), whole and fractional rates.
  for (Case c : {Case{120, 240, 10, 1, 7}, Case{121, 241, 5, 2, 3}, Case{64, 96, 25, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    engine::testing::TempDir dir;
    const std::string path = (dir.path() / "a.mp4").string();
    std::vector<std::vector<Color32>> pages;
    {
      Mp4Encoder enc;
      enc.Start(path, c.w, c.h, c.fpsNum, c.fpsDen);
      for (int i = 0; i < c.pages; ++i) {
        pages.push_back(Page(c.w, c.h, i));
        enc.AddFrame(pages.back().data());
      }
      enc.Finish();
    }
    EXPECT_FALSE(fs::exists(path + ".partial"));
    DecodedVideo v = ReadVideoFile(path);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.pixelFormat, "yuv420p");
    EXPECT_EQ(v.width, c.w & ~1);
    EXPECT_EQ(v.height, c.h & ~1);
    EXPECT_EQ(int64_t(v.fpsNum) * c.fpsDen, int64_t(c.fpsNum) * v.fpsDen);
    ASSERT_EQ(int(v.frames.size()), c.pages);
    for (int i = 0; i < c.pages; ++i) {
      EXPECT_NEAR(v.frameTimes[size_t(i)], double(i) * c.fpsDen / c.fpsNum, 1e-3) << i;
      const double own = MeanError(pages[size_t(i)], c.w, v.frames[size_t(i)], v.width, v.height);
      EXPECT_LT(own, 2.0) << "frame " << i;
      // And it is not some other picture.
      if (c.pages > 1) {
        const auto& other = pages[size_t((i + 1) % c.pages)];
        EXPECT_GT(MeanError(other, c.w, v.frames[size_t(i)], v.width, v.height), 4 * own + 1);
      }
    }
    // Row 0 is the bottom both ways: the first band of picture 0 lies in the lowest rows.
    EXPECT_LT(v.frames[0][size_t(2) * v.width + c.w / 2].r, 80);
    EXPECT_GT(v.frames[0][size_t(v.height - 3) * v.width + c.w / 2].r, 200);
  }
}

TEST(Mp4Encoder, AnUnwritablePlaceFailsWithItsNameAndLeavesNothing) {
  engine::testing::TempDir dir;
  const std::string path = (dir.path() / "no" / "such" / "a.mp4").string();
  Mp4Encoder enc;
  try {
    enc.Start(path, 32, 32, 10, 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadVideoFile(path), std::runtime_error);
}

TEST(Mp4Encoder, ARelativeNameThatReadsLikeAUrlStaysAFileName) {
  engine::testing::TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    Mp4Encoder enc;
    enc.Start("pipe:1.mp4", 32, 32, 10, 1);
    std::vector<Color32> p = Page(32, 32, 0);
    enc.AddFrame(p.data());
    enc.Finish();
  }
  const size_t frames = ReadVideoFile("pipe:1.mp4").frames.size();
  fs::current_path(before);
  EXPECT_EQ(frames, 1u);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "pipe:1.mp4"));
}

TEST(Mp4Encoder, AnUnfinishedFileIsDroppedAndAnEarlierOneKept) {
  engine::testing::TempDir dir;
  const fs::path path = dir.path() / "a.mp4";
  std::ofstream(path) << "earlier";
  {
    Mp4Encoder enc;
    enc.Start(path.string(), 32, 32, 10, 1);
    std::vector<Color32> p = Page(32, 32, 0);
    enc.AddFrame(p.data());
  }  // never finished
  EXPECT_FALSE(fs::exists(path.string() + ".partial"));
  EXPECT_EQ(fs::file_size(path), 7u);
}

// Two seconds of sound: one of silence, then one of a 1 kHz tone at half loudness, the left a
// little louder than the right (so that a swap of the sides shows).
std::vector<int16_t> QuietThenTone() {
  const int rate = Mp4Encoder::kSoundRate;
  std::vector<int16_t> s(size_t(2 * rate) * 2, 0);
  for (int i = rate; i < 2 * rate; ++i) {
    const double v = std::sin(2 * M_PI * 1000.0 * i / rate);
    s[size_t(i) * 2] = int16_t(std::lround(16384 * v));
    s[size_t(i) * 2 + 1] = int16_t(std::lround(8192 * v));
  }
  return s;
}

// The first sample frame, counted from the stream's first, where either side is loud.
int64_t Onset(const DecodedSound& d) {
  for (size_t i = 0; i + 1 < d.samples.size(); i += 2)
    if (std::abs(d.samples[i]) > 3000 || std::abs(d.samples[i + 1]) > 3000) return int64_t(i / 2);
  return -1;
}

// The stream runs from the first picture to the end of the pictures or of the sound, whichever
// comes first; a start inside the sound skips that much of it, a negative start is silence
// first; the sound stays in step with the pictures in the file.
TEST(Mp4Encoder, CarriesASoundFromTheFirstPictureToTheEndOfEitherAsAac) {
  if (!engine::testing::HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (Debian: ffmpeg)";
  const std::vector<int16_t> sound = QuietThenTone();
  const double kRate = Mp4Encoder::kSoundRate;
  struct Case {
    const char* name;
    int pictures;         // at 10 a second
    double startSeconds;  // the sound's position at the first picture
    double wantSeconds;   // the sound stream's length
    double wantOnset;     // where the tone begins in it
  };
  const Case cases[] = {
      {"sound shorter than the pictures", 30, 0.0, 2.0, 1.0},
      {"silence first", 30, -0.5, 2.5, 1.5},
      {"the sound's start skipped", 30, 0.5, 1.5, 0.5},
      {"pictures shorter than the sound", 15, 0.0, 1.5, 1.0},
      {"both cut", 12, 0.3, 1.2, 0.7},
      // Long enough that a muxer holding one stream back for the other would give up waiting.
      {"a long silence first", 150, -13.0, 15.0, 14.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::testing::TempDir dir;
    const fs::path path = dir.path() / "a.mp4";
    {
      Mp4Encoder enc;
      enc.SetSound(sound, std::llround(c.startSeconds * kRate));
      enc.Start(path.string(), 64, 48, 10, 1);
      for (int i = 0; i < c.pictures; ++i) {
        const std::vector<Color32> p = Page(64, 48, i);
        enc.AddFrame(p.data());
      }
      enc.Finish();
      EXPECT_TRUE(enc.hasSound());
      EXPECT_EQ(enc.soundFrames(), std::llround(c.wantSeconds * kRate));
    }
    const engine::testing::Probe probe = engine::testing::RunFfprobe(path);
    EXPECT_TRUE(probe.accepted) << probe.errors;
    const engine::testing::ProbedStream* audio = probe.first("audio");
    const engine::testing::ProbedStream* video = probe.first("video");
    ASSERT_TRUE(audio && video);
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], "2");
    EXPECT_NEAR(audio->number("duration"), c.wantSeconds, 0.03);
    EXPECT_EQ((*video)["nb_read_packets"], std::to_string(c.pictures));

    const DecodedSound d = ReadSoundStream(path.string());
    ASSERT_TRUE(d.present);
    EXPECT_NEAR(d.startSeconds, 0.0, 0.001);
    EXPECT_NEAR(double(d.samples.size() / 2) / kRate, c.wantSeconds, 1024 / kRate);
    EXPECT_NEAR(double(Onset(d)) / kRate, c.wantOnset, 0.005);
    // The left side stays the louder one.
    int peakL = 0, peakR = 0;
    for (size_t i = 0; i + 1 < d.samples.size(); i += 2) {
      peakL = std::max(peakL, std::abs(int(d.samples[i])));
      peakR = std::max(peakR, std::abs(int(d.samples[i + 1])));
    }
    EXPECT_NEAR(peakL, 16384, 2500);
    EXPECT_NEAR(peakR, 8192, 1500);

    // In step: reading the file front to back, the sound is never far ahead of or behind the
    // pictures (a player that streams it needs no large buffer to keep them together).
    double lastTime[2] = {0, 0};
    bool seen[2] = {false, false};
    for (const engine::testing::ProbedPacket& k : engine::testing::FfprobePackets(path)) {
      if (k.stream < 0 || k.stream > 1) continue;
      lastTime[k.stream] = k.time;
      seen[k.stream] = true;
      if (seen[0] && seen[1] && k.time < std::min(c.wantSeconds, c.pictures / 10.0) - 0.6) {
        EXPECT_LT(std::abs(lastTime[0] - lastTime[1]), 1.05) << "at byte " << k.pos;
      }
    }
  }
}

// No sound, or a start past the sound's end: the file has the pictures alone.
TEST(Mp4Encoder, WithNothingToHearThereIsNoSoundStream) {
  if (!engine::testing::HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (Debian: ffmpeg)";
  const std::vector<int16_t> sound = QuietThenTone();
  for (const int64_t start : {int64_t(-1), int64_t(2 * Mp4Encoder::kSoundRate)}) {
    SCOPED_TRACE(start);
    engine::testing::TempDir dir;
    const fs::path path = dir.path() / "a.mp4";
    Mp4Encoder enc;
    if (start >= 0) enc.SetSound(sound, start);
    enc.Start(path.string(), 32, 32, 10, 1);
    const std::vector<Color32> p = Page(32, 32, 0);
    enc.AddFrame(p.data());
    enc.Finish();
    EXPECT_FALSE(enc.hasSound());
    const engine::testing::Probe probe = engine::testing::RunFfprobe(path);
    EXPECT_TRUE(probe.accepted) << probe.errors;
    EXPECT_EQ(probe.streams.size(), 1u);
    EXPECT_FALSE(ReadSoundStream(path.string()).present);
  }
}

}  // namespace
}  // namespace pomelu::video
