// The sound window: opened from the "More" panel, it says whether the project has a sound; its
// controls are faded without one, and with one they mute it, move it by pages (the label counts
// pages from 1, as the page label does) and remove it after the question. Everything of it lies
// on its sheet in both languages.
#include "ui/sound_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

// Two tests work the sound window through the editor's test driver: taps and script calls go in,
// frames run, then object states and label texts are read back. The first takes one project from
// no sound through import, mute, offset and removal; the second measures the open window in two
// languages. Both import the file ToneFile writes and open the window with OpenWindow. A frame has
// to run between a change and the reading of a label.
engine::SceneObject* Obj(Editor& ed, const std::string& path) {
  return ed.driver->FindInterfaceObject(path);
}
std::string TextAt(Editor& ed, const std::string& path) {
  return Obj(ed, path)->GetComponent<engine::Text>()->text();
}

// A second of a 48 kHz stereo WAV tone.
std::filesystem::path ToneFile(Editor& ed) {
  const std::filesystem::path p = ed.root.path() / "tone.wav";
  std::ofstream f(p, std::ios::binary);
  // RIFF numbers are little-endian and these helpers write the host's bytes as they lie, so they
  // count on a little-endian machine.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f << "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus 48000 frames of 4 bytes, 192036 in all.
  u32(36 + 48000 * 4);
  f << "WAVEfmt ";
  u32(16), u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
  f << "data";
  u32(48000 * 4);
  // A sawtooth from 0 to 19800 that repeats every 100 frames, so 480 Hz; each value is written
  // twice, for left and right.
  for (int i = 0; i < 48000; ++i) u16(uint16_t(i % 100 * 200)), u16(uint16_t(i % 100 * 200));
  return p;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test then runs on with
// the failure recorded.
void OpenWindow(Editor& ed) {
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Sound"));
  ed.driver->Frame();
  ASSERT_TRUE(Obj(ed, "Win_Sound")->activeSelf());
}

TEST(SoundWindow, ItsControlsWorkTheProjectsSoundAndFollowIt) {
  Editor ed;
  const ProjectSound& s = Inside(ed).ctx.sound;
  OpenWindow(ed);
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundState"), testing::TableText(ed, "soundNone"));
  auto* mute = Obj(ed, "Win_Sound/Btn_SoundMute")->GetComponent<engine::Button>();
  EXPECT_FALSE(mute->interactable()) << "nothing to mute";
  // The tap itself has to succeed even on the faded button; what shows that nothing happened is
  // the absent question box.
  ASSERT_TRUE(ed.driver->Tap("Win_Sound/Btn_SoundRemove"));
  EXPECT_EQ(ed.engine->scene().Find("msg_box_ex(Clone)"), nullptr) << "nothing to remove";

  // The window follows an import made elsewhere (a script).
  ASSERT_TRUE(ed.driver->Call("ImportSound", {ToneFile(ed).string()}));
  // The import may take several frames. The limit of 100 lets a failed import end at the assertion
  // below instead of looping for ever.
  for (int i = 0; i < 100 && !s.has(); ++i) ed.driver->Frame();
  ed.driver->Frame();
  ASSERT_TRUE(s.has());
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundState"), "1.0 s of sound");
  EXPECT_TRUE(mute->interactable());
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundOffset"), "Begins at page 1");

  ASSERT_TRUE(ed.driver->Tap("Win_Sound/Btn_SoundMute"));
  EXPECT_TRUE(s.info.muted);
  ed.driver->Frame();
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundMute"), testing::TableText(ed, "soundMuted"));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ed.driver->Tap("Win_Sound/Btn_SoundLater"));
  ed.driver->Frame();
  EXPECT_EQ(s.info.offsetPages, 2);
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundOffset"), "Begins at page 3");
  // From 2, four steps earlier give 2 - 4 = -2: the offset passes zero, and the label changes from
  // a page to a place within the sound.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ed.driver->Tap("Win_Sound/Btn_SoundEarlier"));
  ed.driver->Frame();
  EXPECT_EQ(s.info.offsetPages, -2);
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundOffset"), "Begins 2 page(s) into the sound");

  // This tap only opens the question; the sound goes after Btn_Ok.
  ASSERT_TRUE(ed.driver->Tap("Win_Sound/Btn_SoundRemove"));
  ed.driver->Frame();
  ASSERT_TRUE(ed.driver->Tap("msg_box_ex(Clone)/Btn_Ok"));
  ed.driver->Frame(2);
  EXPECT_FALSE(s.has());
  EXPECT_EQ(TextAt(ed, "Win_Sound/Text_SoundState"), testing::TableText(ed, "soundNone"));
  EXPECT_FALSE(mute->interactable());
}

TEST(SoundWindow, EverythingStaysOnItsSheet) {
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    Editor ed(360, 720, "desktop", language);
    ASSERT_TRUE(ed.driver->Call("ImportSound", {ToneFile(ed).string()}));
    ed.driver->Frame(3);
    // A negative offset of three digits gives the label a long text to fit.
    ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {-123}));
    OpenWindow(ed);
    engine::SceneObject* win = Obj(ed, "Win_Sound");
    const engine::Box sheet = win->GetComponent<engine::RectTransform>()->ScreenBox();
    int checked = 0;
    // A std::function, since the lambda has to call itself by name for the children.
    std::function<void(engine::SceneObject*)> check = [&](engine::SceneObject* o) {
      // A hidden object is skipped together with its whole subtree.
      if (!o->activeInHierarchy()) return;
      if (auto* rt = o->GetComponent<engine::RectTransform>(); rt && o != win) {
        const engine::Box b = rt->ScreenBox();
        // A text can overflow its box while the box lies on the sheet, so its measured width is
        // checked too, with half a pixel to spare for rounding.
        if (auto* t = o->GetComponent<engine::Text>(); t && !t->text().empty()) {
          EXPECT_LE(MeasureTextWidth(t->text(), t->fontSize()), b.x1 - b.x0 + 0.5f)
              << o->name() << ": '" << t->text() << "'";
        }
        EXPECT_GE(b.x0, sheet.x0 - 0.5f) << o->name();
        EXPECT_LE(b.x1, sheet.x1 + 0.5f) << o->name();
        EXPECT_GE(b.y0, sheet.y0 - 0.5f) << o->name();
        EXPECT_LE(b.y1, sheet.y1 + 0.5f) << o->name();
        ++checked;
      }
      for (engine::SceneObject* c : o->children()) check(c);
    };
    check(win);
    // Without this count, a window with nothing visible in it would pass.
    EXPECT_GT(checked, 8);
  }
}

}  // namespace
}  // namespace pomelu
