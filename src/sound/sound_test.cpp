// The sound library: each kind of file decoded to 48 kHz stereo of the right length, loudness and
// pitch; damaged, hostile, empty and overlong files refused with their key; the waveform peaks;
// the settings file.
#include "sound/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/testing/pipe_watchdog.h"
#include "engine/testing/temp_dir.h"

namespace pomelu::sound {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const char* name) {
  return std::string(POMELU_TEST_DATA_DIR) + "/" + name;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char(v >> 8));
}

// A PCM WAV file whose header says what the caller wants, followed by `data` as it is.
std::string Wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataSizeClaimed,
                const std::string& data) {
  std::string s = "RIFF";
  Put32(s, uint32_t(36 + data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);  // PCM
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * channels * (bits / 8));
  Put16(s, uint16_t(channels * (bits / 8)));
  Put16(s, bits);
  s += "data";
  Put32(s, dataSizeClaimed);
  return s + data;
}

struct Loudness {
  double peak = 0, rms = 0;
  int crossings = 0;  // sign changes of the left channel
};

Loudness Measure(const SoundClip& clip, int channel) {
  Loudness l;
  double sum = 0;
  int prev = 0;
  for (int64_t f = 0; f < clip.frames(); ++f) {
    const int v = clip.samples[size_t(f * kChannels + channel)];
    l.peak = std::max(l.peak, std::abs(v) / 32768.0);
    sum += double(v) * v;
    if (v != 0) {
      if (prev != 0 && (v > 0) != (prev > 0)) ++l.crossings;
      prev = v;
    }
  }
  l.rms = std::sqrt(sum / double(std::max<int64_t>(1, clip.frames()))) / 32768.0;
  return l;
}

// Every fixture is a second of 440 Hz at half loudness (peak 0.5, so RMS 0.354), made once with
// ffmpeg at the rate and channel count given: the decode must spread mono to both channels at
// the same loudness and resample to 48 kHz without changing the length or the pitch.
TEST(DecodeSoundFile, EachFormatDecodesToTheSameSecondOfTone) {
  struct Case {
    const char* file;
    double lengthSlack;  // lossy codecs pad their frames
    double loudnessSlack;
  };
  const Case cases[] = {
      {"tone.wav", 0.002, 0.01},   // 8 kHz mono PCM
      {"tone.flac", 0.002, 0.01},  // 8 kHz mono FLAC
      {"tone.ogg", 0.03, 0.06},    // 44.1 kHz stereo Vorbis
      {"tone.opus", 0.03, 0.06},   // 48 kHz stereo Opus
      {"tone.mp3", 0.06, 0.06},    // 44.1 kHz mono MP3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult r = DecodeSoundFile(Fixture(c.file));
    ASSERT_TRUE(r.clip) << r.errorKey;
    EXPECT_EQ(r.errorKey, "");
    EXPECT_EQ(r.clip->samples.size() % kChannels, 0u);
    EXPECT_NEAR(r.clip->seconds(), 1.0, c.lengthSlack);
    for (int ch = 0; ch < kChannels; ++ch) {
      const Loudness l = Measure(*r.clip, ch);
      EXPECT_NEAR(l.peak, 0.5, c.loudnessSlack) << "channel " << ch;
      EXPECT_NEAR(l.rms, 0.5 / std::sqrt(2.0), c.loudnessSlack) << "channel " << ch;
      EXPECT_NEAR(l.crossings, 880, 12) << "channel " << ch;
    }
  }
}

TEST(DecodeSoundFile, RefusesWhatIsNotAUsableSoundWithItsKey) {
  engine::testing::TempDir dir;
  const std::string wav = ReadBytes(Fixture("tone.wav"));
  const std::string flac = ReadBytes(Fixture("tone.flac"));
  ASSERT_GT(wav.size(), 1000u);
  ASSERT_GT(flac.size(), 1000u);
  // Half a second of 16-bit mono at 8 kHz, for headers that lie about it.
  const std::string pcm = wav.substr(44, 8000);

  std::string garbledFlac = flac;  // every audio frame after the header overwritten
  for (size_t i = 200; i < garbledFlac.size(); ++i) garbledFlac[i] = char((i * 7919) & 0xff);

  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
  };
  const Case cases[] = {
      {"nothing.wav", "", kSoundUnreadable},
      {"words.mp3", "These are words, not a sound at all.\n", kSoundUnreadable},
      {"cut_header.wav", wav.substr(0, 30), kSoundUnreadable},
      {"no_audio.mkv", ReadBytes(Fixture("no_audio.mkv")), kSoundNoAudio},
      {"no_samples.wav", Wav(8000, 1, 16, 0, ""), kSoundEmpty},
      {"garbled.flac", garbledFlac, kSoundDamaged},
      // Hostile headers: a rate that would resample one packet into gigabytes, a rate no sound
      // has, no channels, a thousand channels.
      {"one_hertz.wav", Wav(1, 1, 16, uint32_t(pcm.size()), pcm), kSoundDamaged},
      {"huge_rate.wav", Wav(2000000000u, 1, 16, uint32_t(pcm.size()), pcm), kSoundDamaged},
      {"no_channels.wav", Wav(8000, 0, 16, uint32_t(pcm.size()), pcm), kSoundDamaged},
      {"many_channels.wav", Wav(8000, 1000, 16, uint32_t(pcm.size()), pcm), kSoundDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir.path() / c.name;
    WriteBytes(p, c.bytes);
    const DecodeResult r = DecodeSoundFile(p.string());
    EXPECT_FALSE(r.clip);
    EXPECT_EQ(r.errorKey, c.key);
  }
  const DecodeResult missing = DecodeSoundFile((dir.path() / "not_there.wav").string());
  EXPECT_FALSE(missing.clip);
  EXPECT_EQ(missing.errorKey, kSoundUnreadable);
}

// A name is a file name, never a protocol ("tcp:…", "pipe:…"), and only a regular file is read:
// a named pipe is refused without waiting for a writer, a folder too; a playlist naming other
// files is not followed.
TEST(DecodeSoundFile, ReadsOnlyTheRegularFileNamed) {
  engine::testing::TempDir dir;
  const fs::path here = dir.path() / "pipe:0";
  fs::copy_file(Fixture("tone.wav"), here);
  const DecodeResult r = DecodeSoundFile(here.string());
  ASSERT_TRUE(r.clip) << r.errorKey;
  EXPECT_NEAR(r.clip->seconds(), 1.0, 0.002);
  EXPECT_EQ(DecodeSoundFile("tcp://127.0.0.1:9/x.wav").errorKey, kSoundUnreadable);

  const fs::path fifo = dir.path() / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    engine::testing::PipeWatchdog watchdog({fifo});
    EXPECT_EQ(DecodeSoundFile(fifo.string()).errorKey, kSoundUnreadable);
    EXPECT_FALSE(watchdog.fired());
  }
  EXPECT_EQ(DecodeSoundFile(dir.path().string()).errorKey, kSoundUnreadable);

  const fs::path list = dir.path() / "list.m3u8";
  WriteBytes(list, "#EXTM3U\n#EXTINF:1,\n" + here.string() + "\n");
  EXPECT_FALSE(DecodeSoundFile(list.string()).clip);
  const fs::path concat = dir.path() / "list.ffconcat";
  WriteBytes(concat, "ffconcat version 1.0\nfile '" + here.string() + "'\n");
  EXPECT_FALSE(DecodeSoundFile(concat.string()).clip);
}

// Past the longest length a sound is refused, whether its header says so or only its data does;
// a header that claims more than its data holds is not believed either way.
TEST(DecodeSoundFile, RefusesASoundLongerThanTheLimit) {
  engine::testing::TempDir dir;
  const uint32_t rate = 8000;
  // 8-bit mono keeps the overlong file small: 601 s is 4.8 MB of quiet (128 is silence).
  const std::string longData(size_t(rate) * 601, char(128));
  const fs::path longFile = dir.path() / "long.wav";
  WriteBytes(longFile, Wav(rate, 1, 8, uint32_t(longData.size()), longData));
  EXPECT_EQ(DecodeSoundFile(longFile.string()).errorKey, kSoundTooLong);

  // The same length with the data chunk's size left unknown (as a stream writer leaves it): only
  // the decoded samples tell, and the decode stops at the limit.
  const fs::path streamed = dir.path() / "streamed.wav";
  WriteBytes(streamed, Wav(rate, 1, 8, 0xffffffffu, longData));
  EXPECT_EQ(DecodeSoundFile(streamed.string()).errorKey, kSoundTooLong);

  // Ten minutes exactly is still taken.
  const std::string limitData(size_t(rate) * 600, char(128));
  const fs::path atLimit = dir.path() / "limit.wav";
  WriteBytes(atLimit, Wav(rate, 1, 8, uint32_t(limitData.size()), limitData));
  const DecodeResult r = DecodeSoundFile(atLimit.string());
  ASSERT_TRUE(r.clip) << r.errorKey;
  EXPECT_NEAR(r.clip->seconds(), 600.0, 0.01);
}

TEST(WaveformPeaks, SlicesTheRangeIntoEqualBins) {
  SoundClip clip;  // 100 frames: quiet, one loud left sample at 30, a loud right block 60..79
  clip.samples.assign(200, 0);
  for (int f = 0; f < 100; ++f) clip.samples[size_t(f * 2)] = 1000;
  clip.samples[30 * 2] = -32768;
  for (int f = 60; f < 80; ++f) clip.samples[size_t(f * 2 + 1)] = 16384;
  const float q = 1000 / 32768.f;

  struct Case {
    int64_t from, to;
    int bins;
    std::vector<float> want;
  };
  const Case cases[] = {
      {0, 100, 5, {q, 1.f, q, 0.5f, q}},
      {0, 100, 1, {1.f}},
      {50, 100, 2, {0.5f, 0.5f}},           // 50..74, 75..99
      {-100, 0, 2, {0.f, 0.f}},             // before the sound: silence
      {90, 130, 4, {q, 0.f, 0.f, 0.f}},     // past its end: silence
      {29, 32, 6, {q, q, 1.f, 1.f, q, q}},  // fewer frames than bins
      {10, 10, 3, {0.f, 0.f, 0.f}},
      {0, 100, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " in " << c.bins);
    const std::vector<float> got = WaveformPeaks(clip, c.from, c.to, c.bins);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << "bin " << i;
  }
}

TEST(SoundInfo, RoundTripsAndRefusesDamage) {
  for (const SoundTrackInfo info : {SoundTrackInfo{}, SoundTrackInfo{12, true},
                                    SoundTrackInfo{-7, false}, SoundTrackInfo{1000000, true}}) {
    const std::optional<SoundTrackInfo> back = ParseSoundInfo(FormatSoundInfo(info));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, info);
  }
  EXPECT_EQ(FormatSoundInfo({3, true}), "offset 3\nmuted 1\n");

  struct Case {
    const char* text;
    std::optional<SoundTrackInfo> want;
  };
  const Case cases[] = {
      {"", SoundTrackInfo{}},
      {"muted 1", SoundTrackInfo{0, true}},  // no line break at the end
      {"\r\noffset -2\r\n\r\nmuted 0\r\n", SoundTrackInfo{-2, false}},
      {"offset 4\nvolume 80\n", SoundTrackInfo{4, false}},  // a later release's setting
      {"offset 4\noffset 5\n", std::nullopt},               // twice
      {"offset four\n", std::nullopt},
      {"offset 4x\n", std::nullopt},
      {"offset  4\n", std::nullopt},
      {"offset 99999999999\n", std::nullopt},
      {"offset 1000001\n", std::nullopt},
      {"muted 2\n", std::nullopt},
      {"muted\n", std::nullopt},
      {"\x89PNG\r\n\x1a\n", std::nullopt},
      {"Offset 1\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ParseSoundInfo(c.text), c.want);
  }
}

}  // namespace
}  // namespace pomelu::sound
