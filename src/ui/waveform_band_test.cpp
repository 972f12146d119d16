// The waveform band under the page strip: a page's peaks drawn as a column a pixel, mirrored
// about the middle; through the real frame loop, the band appears only with a sound (the strip
// keeps its height and places without one), each page's loudness stands under its own thumbnail
// and follows the sound's offset, and it goes with the sound.
#include "ui/waveform_band.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/test_support.h"
#include "ui/page_strip.h"

namespace pomelu {
namespace {

using testing::Editor;

TEST(WaveformBand, APagesPeaksAreColumnsAboutTheMiddle) {
  engine::Texture t(4, 7);
  const float peaks[] = {0, 1, 0.5f, 0.2f};
  const engine::Color32 ink{10, 20, 30, 255};
  DrawWaveform(t, peaks, 4, ink);
  std::string rows;
  for (int y = 6; y >= 0; --y) {
    for (int x = 0; x < 4; ++x) rows += t.pixels()[size_t(y) * 4 + size_t(x)] == ink ? '#' : '.';
    rows += '\n';
  }
  // Silence keeps the middle row; a full peak fills the height.
  EXPECT_EQ(rows,
            ".#..\n"
            ".#..\n"
            ".##.\n"
            "####\n"
            ".##.\n"
            ".#..\n"
            ".#..\n");
  DrawWaveform(t, nullptr, 4, ink);
  for (const engine::Color32& c : t.pixels()) ASSERT_EQ(c.a, 0);
}

// A WAV of three 100 ms pages' worth: silent, loud, silent.
std::filesystem::path LoudMiddlePage(Editor& ed) {
  const std::filesystem::path p = ed.root.path() / "middle.wav";
  std::ofstream f(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t frames = 3 * 4800;
  f << "RIFF";
  u32(36 + frames * 4);
  f << "WAVEfmt ";
  u32(16), u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
  f << "data";
  u32(frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = i >= 4800 && i < 9600 ? int16_t(i % 2 ? 30000 : -30000) : 0;
    u16(uint16_t(v)), u16(uint16_t(v));
  }
  return p;
}

// Ink rows of the column in the middle of page `page`'s band (-1: the slot is not shown).
int BandHeightOf(PageStrip& strip, int page) {
  for (const PageStrip::Slot& s : strip.slots) {
    if (!s.object->activeSelf() || s.page != page) continue;
    if (!s.wave->gameObject().activeInHierarchy()) return 0;
    const engine::Texture& t = *s.waveTex;
    int n = 0;
    for (int y = 0; y < t.height(); ++y)
      n += t.pixels()[size_t(y) * t.width() + t.width() / 2].a > 0;
    return n;
  }
  return -1;
}

TEST(WaveformBand, ShowsEachPagesLoudnessUnderItsThumbnailOnlyWithASound) {
  Editor ed(360, 720);
  ed.driver->Frame();
  for (int i = 0; i < 2; ++i) {
    ed.painter().OnBtnInsertClick();
    ed.driver->Frame(2);
  }
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_PageStrip"));
  ed.driver->Frame(3);
  PageStrip& strip = *ed.driver->FindInterfaceObject("PageStrip")->GetComponent<PageStrip>();
  ASSERT_TRUE(strip.shown());
  auto* bar = strip.bar->GetComponent<engine::RectTransform>();
  const float height = bar->sizeDelta().y;
  const engine::Vec2 at =
      strip.slots[0].object->GetComponent<engine::RectTransform>()->anchoredPosition();
  EXPECT_EQ(BandHeightOf(strip, 1), 0) << "no sound, no band";

  ASSERT_TRUE(ed.driver->Call("ImportSound", {LoudMiddlePage(ed).string()}));
  ed.driver->Frame(4);
  ASSERT_TRUE(Inside(ed).ctx.sound.has());
  EXPECT_FLOAT_EQ(bar->sizeDelta().y, height + strip.bandHeight);
  EXPECT_EQ(BandHeightOf(strip, 0), 1);
  EXPECT_GT(BandHeightOf(strip, 1), strip.slots[0].waveTex->height() * 3 / 4);
  EXPECT_EQ(BandHeightOf(strip, 2), 1);
  // Under its own thumbnail: the band lies within the picture's columns.
  for (const PageStrip::Slot& s : strip.slots) {
    if (!s.object->activeSelf()) continue;
    const engine::Box w = s.wave->rectTransform()->ScreenBox();
    const engine::Box pic = s.picture->rectTransform()->ScreenBox();
    EXPECT_NEAR(w.x0, pic.x0, 1);
    EXPECT_NEAR(w.x1, pic.x1, 1);
    EXPECT_LT(w.y1, pic.y0) << "under the picture";
  }

  // The sound a page later: the loud part is under page 3.
  ASSERT_TRUE(ed.driver->Call("SetSoundOffset", {1}));
  ed.driver->Frame(3);
  EXPECT_EQ(BandHeightOf(strip, 1), 1);
  EXPECT_GT(BandHeightOf(strip, 2), 1);

  // Removed, the strip is as it was.
  ASSERT_TRUE(ed.driver->Call("RemoveSound"));
  ed.driver->Frame();
  ASSERT_TRUE(ed.driver->Tap("msg_box_ex(Clone)/Btn_Ok"));
  ed.driver->Frame(2);
  EXPECT_FLOAT_EQ(bar->sizeDelta().y, height);
  const engine::Vec2 back =
      strip.slots[0].object->GetComponent<engine::RectTransform>()->anchoredPosition();
  EXPECT_FLOAT_EQ(back.y, at.y);
  EXPECT_EQ(BandHeightOf(strip, 1), 0);
}

}  // namespace
}  // namespace pomelu
