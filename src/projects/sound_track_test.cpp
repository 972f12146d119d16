// The project's sound through the real frame loop: an import is kept by the save as the file's
// own bytes with its settings beside it and comes back when the project is opened; a file the
// decoder refuses changes nothing; mute, offset, replace and remove through the script calls and
// their questions; the play hears the sound from the page it begins at; and a project without a
// sound (or with a muted one) plays on the timer as before, the device silent.
#include "projects/sound_track.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/test_support.h"
#include "format/project_journal.h"
#include "playback/gif_export.h"
#include "playback/play_sound.h"
#include "ui/ui_manager.h"
#include "video/mp4_reader.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

// A 48 kHz stereo 16-bit WAV of `frames` frames; frame i holds (i mod 30000) + 1 left and its
// negation right, so that what is heard tells where in the sound it is.
std::vector<uint8_t> Wav(int frames) {
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  const uint32_t data = uint32_t(frames) * 4;
  for (char c : std::string("RIFF")) b.push_back(uint8_t(c));
  u32(36 + data);
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  u32(16), u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  u32(data);
  for (int i = 0; i < frames; ++i) {
    const int16_t v = int16_t(i % 30000 + 1);
    u16(uint16_t(v)), u16(uint16_t(int16_t(-v)));
  }
  return b;
}

fs::path Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return p;
}

std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

fs::path Folder(Editor& ed) {
  return fs::path(Inside(ed).ctx.gameInfo->storeRootFile) / Inside(ed).ctx.projectFileName;
}

bool RunUntil(Editor& ed, const std::function<bool()>& done, int maxFrames = 5000) {
  for (int i = 0; i < maxFrames && !done(); ++i) ed.driver->Frame();
  return done();
}

void Import(Editor& ed, const fs::path& file) {
  ASSERT_TRUE(ed.driver->Call("ImportSound", {file.string()}));
  ed.driver->Frame();
  ASSERT_TRUE(RunUntil(ed, [&] { return !Inside(ed).soundTrack.importing(); }));
  ed.driver->Frame();
}

void Settle(Editor& ed) {
  ASSERT_TRUE(RunUntil(ed, [&] { return ed.state() == State::stop && !Inside(ed).io.opening(); }));
  ed.driver->Frame(2);
}

void Save(Editor& ed) {
  ed.painter().OnBtnSaveClick();
  ed.driver->Frame();
  Settle(ed);
}

bool Asked(Editor& ed) {
  return ed.engine->scene().Find("msg_box_ex(Clone)") != nullptr;
}

void Answer(Editor& ed, const std::string& button) {
  std::string why;
  ASSERT_TRUE(ed.driver->Tap("msg_box_ex(Clone)/" + button, &why)) << why;
  ed.driver->Frame();
}

std::string Tip(Editor& ed) {
  engine::Text* t = ed.scene.ui->Text_tip;
  return t->gameObject().activeSelf() ? t->text() : std::string();
}

TEST(SoundTrack, ImportSaveAndReopenKeepTheSoundAndItsSettings) {
  Editor ed;
  const std::vector<uint8_t> wav = Wav(24000);
  const fs::path file = Write(ed.root.path() / "take.wav", wav);
  ed.driver->Frame();
  Import(ed, file);
  const ProjectSound& s = Inside(ed).ctx.sound;
  ASSERT_TRUE(s.has());
  EXPECT_EQ(s.clip->frames(), 24000);
  EXPECT_TRUE(ed.painter().hasUnsavedWork()) << "a sound alone is work to keep";
  EXPECT_FALSE(fs::exists(Folder(ed) / "sound.track")) << "the folder waits for the save";
  ASSERT_TRUE(ed.driver->Call("MuteSound", {1}));
  ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {-3}));
  Save(ed);
  EXPECT_FALSE(ed.painter().hasUnsavedWork());
  EXPECT_EQ(Read(Folder(ed) / "sound.track"), wav) << "the imported file's bytes, unchanged";
  const std::vector<uint8_t> info = Read(Folder(ed) / "sound.info");
  EXPECT_EQ(std::string(info.begin(), info.end()), "offset -3\nmuted 1\n");
  EXPECT_EQ(s.unsavedTrack, nullptr) << "the bytes are not held once they are in the folder";

  // A later save of pages alone leaves the files as they are.
  const auto trackTime = fs::last_write_time(Folder(ed) / "sound.track");
  ed.driver->Drag(0, {20, 100}, {100, 100}, 8);
  ed.driver->Frame(2);
  Save(ed);
  EXPECT_EQ(fs::last_write_time(Folder(ed) / "sound.track"), trackTime);

  // Another project has no sound; opening the saved one brings it back.
  const std::string saved = Inside(ed).ctx.projectFileName;
  ed.painter().OnBtnNewProjectClick();
  ed.driver->Frame(3);
  ASSERT_FALSE(Asked(ed));
  EXPECT_FALSE(s.has());
  ed.painter().LoadSaveFile(saved, 1, 0, GameInfo::_saveFileReleaseNum);
  ed.driver->Frame();
  Settle(ed);
  ASSERT_EQ(Inside(ed).ctx.projectFileName, saved);
  ASSERT_TRUE(s.has());
  EXPECT_EQ(s.clip->frames(), 24000);
  EXPECT_EQ(s.clip->samples[2 * 100], 101);
  EXPECT_TRUE(s.info.muted);
  EXPECT_EQ(s.info.offsetPages, -3);
  EXPECT_FALSE(ed.painter().hasUnsavedWork());
}

TEST(SoundTrack, AFileTheDecoderRefusesChangesNothing) {
  Editor ed;
  ed.driver->Frame();
  const fs::path dir = ed.root.path();
  const fs::path good = Write(dir / "good.wav", Wav(4800));
  Import(ed, good);
  Save(ed);
  const ProjectSound& s = Inside(ed).ctx.sound;
  const auto clip = s.clip;
  ASSERT_NE(clip, nullptr);
  std::vector<uint8_t> cut = Wav(4800);
  cut.resize(30);  // a header cut short
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 >> 3);
  fs::create_directory(dir / "a folder.wav");
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path path;
  };
  const Case cases[] = {
      {"missing", dir / "none.wav"},
      {"empty", Write(dir / "empty.wav", {})},
      {"cut short", Write(dir / "cut.wav", cut)},
      {"not a sound", Write(dir / "noise.mp3", noise)},
      {"a folder", dir / "a folder.wav"},
      {"a named pipe (nothing waits for a writer)", dir / "pipe.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Import(ed, c.path);
    EXPECT_FALSE(Asked(ed)) << "a refused file asks nothing";
    EXPECT_FALSE(Tip(ed).empty()) << "the refusal is told";
    EXPECT_EQ(s.clip, clip);
    EXPECT_FALSE(s.unsaved);
    EXPECT_FALSE(ed.painter().hasUnsavedWork());
  }
  EXPECT_EQ(Read(Folder(ed) / "sound.track"), Read(good));
}

TEST(SoundTrack, MuteOffsetReplaceAndRemoveThroughTheScriptCalls) {
  Editor ed;
  ed.driver->Frame();
  const fs::path first = Write(ed.root.path() / "first.wav", Wav(4800));
  const fs::path second = Write(ed.root.path() / "second.wav", Wav(9600));
  const ProjectSound& s = Inside(ed).ctx.sound;
  // Without a sound the settings calls do nothing.
  ASSERT_TRUE(ed.driver->Call("MuteSound", {1}));
  ASSERT_TRUE(ed.driver->Call("RemoveSound"));
  EXPECT_FALSE(s.unsaved);
  EXPECT_FALSE(Asked(ed));

  Import(ed, first);
  ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {2}));
  ASSERT_TRUE(ed.driver->Call("MuteSound", {1}));
  ASSERT_TRUE(ed.driver->Call("MuteSound", {0}));
  EXPECT_EQ(s.info, (sound::SoundTrackInfo{2, false}));
  ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {2000000000}));
  EXPECT_EQ(s.info.offsetPages, projects::SoundTrack::kMaxOffsetPages) << "clamped";
  ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {2}));
  Save(ed);

  // Replacing asks; Cancel keeps the sound, OK takes the new one in its place and settings.
  Import(ed, second);
  ASSERT_TRUE(Asked(ed));
  Answer(ed, "Btn_Cancel");
  EXPECT_EQ(s.clip->frames(), 4800);
  EXPECT_FALSE(s.unsaved);
  Import(ed, second);
  Answer(ed, "Btn_Ok");
  EXPECT_EQ(s.clip->frames(), 9600);
  EXPECT_EQ(s.info.offsetPages, 2);
  Save(ed);
  EXPECT_EQ(Read(Folder(ed) / "sound.track"), Read(second));

  // Removing asks too; only OK removes, and the save takes both files away.
  ASSERT_TRUE(ed.driver->Call("RemoveSound"));
  ed.driver->Frame();
  ASSERT_TRUE(Asked(ed));
  Answer(ed, "Btn_Cancel");
  EXPECT_TRUE(s.has());
  ASSERT_TRUE(ed.driver->Call("RemoveSound"));
  ed.driver->Frame();
  Answer(ed, "Btn_Ok");
  EXPECT_FALSE(s.has());
  EXPECT_TRUE(fs::exists(Folder(ed) / "sound.track")) << "until the save";
  EXPECT_TRUE(ed.painter().hasUnsavedWork());
  Save(ed);
  EXPECT_FALSE(fs::exists(Folder(ed) / "sound.track"));
  EXPECT_FALSE(fs::exists(Folder(ed) / "sound.info"));
  EXPECT_FALSE(ed.painter().hasUnsavedWork());
}

// The play hears the sound laid along the pages: with the sound beginning at page 1 and 100 ms
// pages, the first page's 4800 frames are silent and the sound's first frame comes with page 1.
// Muted, and without a sound, the device stays silent and the timer paces the pictures.
TEST(SoundTrack, ThePlayHearsTheSoundFromThePageItBeginsAt) {
  struct Case {
    const char* what;
    bool sound, muted;
  };
  for (Case c : {Case{"a sound at page 1", true, false}, Case{"muted", true, true},
                 Case{"no sound", false, false}}) {
    SCOPED_TRACE(c.what);
    Editor ed;
    ed.driver->Frame();
    for (int i = 0; i < 2; ++i) {
      if (i > 0) ed.painter().OnBtnInsertClick();
      ed.driver->Frame();
      testing::AddStroke(ed, {10, 120}, {110, 120}, {0, 0, 0, 1});
      ed.driver->Frame();
    }
    if (c.sound) {
      Import(ed, Write(ed.root.path() / "take.wav", Wav(48000)));
      ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {1}));
      ASSERT_TRUE(ed.driver->Call("MuteSound", {c.muted ? 1 : 0}));
    }
    auto& device = dynamic_cast<engine::NullAudioOutput&>(ed.engine->audio());
    device.keepSamples = true;
    auto& play = Inside(ed).playback;
    ed.painter().OnBtnPlayClick();
    ASSERT_TRUE(RunUntil(ed, [&] { return play.picturesShown >= 1; }));
    ed.driver->Frame(30);
    const bool heard = c.sound && !c.muted;
    EXPECT_EQ(play.soundDrives(), heard);
    EXPECT_EQ(device.playing(), heard);
    if (heard) {
      const std::vector<int16_t>& k = device.kept();
      ASSERT_GE(k.size(), size_t(2 * 4800 + 200));
      for (size_t f = 0; f < 4800; ++f) ASSERT_EQ(k[2 * f], 0) << "frame " << f;
      for (size_t f = 4800; f < 4900; ++f) ASSERT_EQ(k[2 * f], int16_t(f - 4800 + 1));
    } else {
      EXPECT_EQ(device.consumed(), 0);
    }
    ed.painter().OnBtnPlayClick();
    ASSERT_TRUE(RunUntil(ed, [&] { return !play.busy(); }));
    EXPECT_FALSE(device.playing());
  }
}

// A run killed after the save: the journal brings the pages back, and the sound the save kept
// comes back with them (read beside the frames).
TEST(SoundTrack, AProjectBroughtBackFromItsJournalKeepsTheSavedSound) {
  fs::path keep;
  std::string folder;
  {
    Editor ed;
    ed.driver->Frame();
    Import(ed, Write(ed.root.path() / "take.wav", Wav(9600)));
    ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {1}));
    Save(ed);
    folder = Inside(ed).ctx.projectFileName;
    // Drawn on after the save, each page stored by the turn of an insert: the journal is
    // written.
    ed.driver->Frame(10);
    for (float y : {60.f, 120.f}) {
      ed.driver->Drag(0, {20, y}, {100, y}, 8);
      ed.driver->Frame(3);
      ed.painter().OnBtnInsertClick();
      ed.driver->Frame(3);
    }
    const fs::path root = Inside(ed).ctx.gameInfo->storeRootFile;
    ASSERT_TRUE(fs::exists(JournalPath(root, folder)));
    keep = root.string() + "-kept";
    fs::remove_all(keep);
    fs::copy(root, keep, fs::copy_options::recursive);
  }
  Editor ed;
  fs::remove_all(ed.root.path());
  fs::copy(keep, ed.root.path(), fs::copy_options::recursive);
  fs::remove_all(keep);
  Inside(ed).ctx.gameInfo->storeRootFile = ed.root.path().string();
  Inside(ed.painter()).session.Start();
  ed.driver->Frame();
  ASSERT_TRUE(Asked(ed));
  Answer(ed, "Btn_Ok");
  ed.driver->Frame(2);
  ASSERT_EQ(Inside(ed).ctx.projectFileName, folder);
  const ProjectSound& s = Inside(ed).ctx.sound;
  ASSERT_TRUE(s.has());
  EXPECT_EQ(s.clip->frames(), 9600);
  EXPECT_EQ(s.info.offsetPages, 1);
  EXPECT_FALSE(s.unsaved) << "the folder holds it already";
}

// The video carries the sound as the user left it, saved or not: an import not yet saved is
// saved first and heard in the MP4; removed (not yet saved), the MP4 has no sound.
TEST(SoundTrack, TheVideoCarriesTheSoundAsItIsNotAsItWasLastSaved) {
  Editor ed;
  ed.driver->Frame();
  ed.driver->Drag(0, {20, 100}, {100, 100}, 8);
  ed.driver->Frame(2);
  Import(ed, Write(ed.root.path() / "take.wav", Wav(48000)));
  auto exportVideo = [&] {
    ed.painter().OnBtnExportMp4Click();
    ed.driver->Frame();
    EXPECT_TRUE(
        RunUntil(ed, [&] { return !Inside(ed).exporter.busy() && ed.state() == State::stop; }));
    EXPECT_EQ(Inside(ed).exporter.lastError, "");
    return video::ReadSoundStream((fs::path(Inside(ed).ctx.gameInfo->storeRootFile) /
                                   (Inside(ed).ctx.projectFileName + ".mp4"))
                                      .string());
  };
  EXPECT_TRUE(exportVideo().present);
  EXPECT_FALSE(Inside(ed).ctx.sound.unsaved);
  ASSERT_TRUE(ed.driver->Call("RemoveSound"));
  ed.driver->Frame();
  Answer(ed, "Btn_Ok");
  EXPECT_FALSE(exportVideo().present);
}

// Muting during a play silences it at once and the pictures go on by the timer; heard again, the
// sound comes back from the page shown.
TEST(SoundTrack, MutingDuringAPlayTakesEffectAtOnce) {
  Editor ed;
  ed.driver->Frame();
  for (int i = 0; i < 2; ++i) {
    if (i > 0) ed.painter().OnBtnInsertClick();
    ed.driver->Frame(2);
  }
  Import(ed, Write(ed.root.path() / "take.wav", Wav(48000)));
  auto& device = dynamic_cast<engine::NullAudioOutput&>(ed.engine->audio());
  auto& play = Inside(ed).playback;
  ed.painter().OnBtnPlayClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return play.soundDrives(); }));
  ed.driver->Frame(15);
  ASSERT_TRUE(ed.driver->Call("MuteSound", {1}));
  ed.driver->Frame();
  EXPECT_FALSE(device.playing());
  EXPECT_FALSE(play.soundDrives());
  const int shown = play.picturesShown;
  ed.driver->Frame(25);
  EXPECT_GE(play.picturesShown, shown + 2) << "the timer goes on";
  ASSERT_TRUE(ed.driver->Call("MuteSound", {0}));
  ed.driver->Frame();
  EXPECT_TRUE(play.soundDrives());
  EXPECT_TRUE(device.playing());
  ed.painter().OnBtnPlayClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return !play.busy(); }));
}

}  // namespace
}  // namespace pomelu
