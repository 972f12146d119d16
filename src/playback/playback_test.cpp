// Scene tests of play and export through the real frame loop: a play shows the stored pages in
// order and repeats a single page, the timer's cadence follows the speed table, the stop brings
// the current page back, play and export keep out of each other's way, and an export writes one
// full-size frame per page (also when a page's picture is damaged, and it fails cleanly when the
// file cannot be written). The decode workers are real threads: tests step frames until the
// pictures have come, with a cap, and never sleep.
#include "playback/playback.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/render/renderer.h"
#include "engine/testing/tone_wav.h"
#include "format/picture_bytes.h"
#include "gif/gif_decoder.h"
#include "ui/play_controls.h"
#include "ui/ui_manager.h"
#include "video/mp4_reader.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using engine::Color32;
using testing::Editor;

const engine::Color kPageColours[] = {{1, 0, 0, 1}, {0, 0.8f, 0, 1}, {0, 0, 1, 1}};

void AddStroke(Editor& ed, engine::Color c) {
  testing::AddStroke(ed, {10, 120}, {110, 120}, c);
}

// An editor with `n` pages, page i with a stroke of kPageColours[i] across its middle.
std::unique_ptr<Editor> WithPages(int n) {
  auto ed = std::make_unique<Editor>();
  for (int i = 0; i < n; ++i) {
    if (i > 0) ed->painter().OnBtnInsertClick();
    ed->driver->Frame();
    AddStroke(*ed, kPageColours[i]);
    ed->driver->Frame();
  }
  return ed;
}

bool RunUntil(Editor& ed, const std::function<bool()>& done, int maxFrames = 20000) {
  for (int i = 0; i < maxFrames && !done(); ++i) ed.driver->Frame();
  return done();
}

// Which page's colour the picture shows at the stroke (-1: none of them).
int PageShown(const std::vector<Color32>& px, int w) {
  Color32 c = px[size_t(120) * w + 60];
  for (int i = 0; i < 3; ++i)
    if (c == kPageColours[i].ToColor32()) return i;
  return -1;
}

void StartPlay(Editor& ed) {
  ed.painter().OnBtnPlayClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return ed.state() == State::play; }));
}

void StopPlay(Editor& ed) {
  ASSERT_TRUE(Inside(ed).ctx.play_flag);
  ed.painter().OnBtnPlayClick();
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_FALSE(Inside(ed).ctx.play_flag);
  ASSERT_TRUE(RunUntil(ed, [&] { return !Inside(ed).playback.busy(); }));
}

TEST(Playback, ThePagesPlayInOrderAndTheStopShowsTheCurrentPageAgain) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  StartPlay(*ed);
  EXPECT_TRUE(Inside(p).playback.playShown);
  EXPECT_TRUE(Inside(p).playback.playCanvas->activeSelf());
  for (auto* r : Inside(p).ctx.rawImageList) EXPECT_FALSE(r->gameObject().activeSelf());
  for (auto& page : Inside(p).ctx.PageList) EXPECT_TRUE(page->isEmpty);
  // Record the page of every picture the timer shows.
  std::vector<int> shown;
  ASSERT_TRUE(RunUntil(*ed, [&] {
    if (Inside(p).playback.picturesShown > int(shown.size()))
      shown.push_back(PageShown(Inside(p).playback.texture2->pixels(), 120));
    return shown.size() >= 7;
  }));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  StopPlay(*ed);
  EXPECT_FALSE(Inside(p).playback.playCanvas->activeSelf());
  for (auto* r : Inside(p).ctx.rawImageList) EXPECT_TRUE(r->gameObject().activeSelf());
  EXPECT_EQ(Inside(p).ctx.cur_p, 2);
  EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);
  ed->driver->Frame();
  EXPECT_EQ(ed->LayerPixel(0, 60, 120), kPageColours[2].ToColor32());
  // A second play begins at page 0 again.
  StartPlay(*ed);
  ASSERT_TRUE(RunUntil(*ed, [&] { return Inside(p).playback.picturesShown >= 1; }));
  EXPECT_EQ(PageShown(Inside(p).playback.texture2->pixels(), 120), 0);
  StopPlay(*ed);
}

// The play starts as soon as the pages are stored: no tip is waited for. Counted from the frame
// of the tap's release, the first picture of the play (page 0, not what an earlier play left in
// the texture) is on the screen within ten frames, whether the pages were drawn just before or
// a play has just ended.
TEST(Playback, TheFirstPictureShowsWithinTenFramesOfTheTap) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  auto firstPictureShown = [&] {
    return Inside(p).playback.playShown &&
           PageShown(Inside(p).playback.texture2->pixels(), 120) == 0;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "pages just drawn" : "after a play");
    ASSERT_TRUE(ed->driver->Tap("Btn_Play"));
    int frames = 0;
    while (frames < 10 && !firstPictureShown()) {
      ed->driver->Frame();
      ++frames;
    }
    EXPECT_TRUE(firstPictureShown()) << "not after " << frames << " frames";
    // Let it run on to the last page, so that the next round starts over a texture that shows
    // another page.
    ASSERT_TRUE(RunUntil(*ed, [&] {
      return PageShown(Inside(p).playback.texture2->pixels(), 120) == 2;
    }));
    ASSERT_TRUE(ed->driver->Tap("Btn_Play"));
    ASSERT_TRUE(RunUntil(*ed, [&] { return !Inside(p).playback.busy(); }));
  }
}

TEST(Playback, AOnePagePlayShowsItsPictureAtEveryInterval) {
  auto ed = WithPages(1);
  Painter& p = ed->painter();
  StartPlay(*ed);
  int lastShown = 0, ticksAtLast = 0, frames = 0;
  std::vector<int> gaps;
  ASSERT_TRUE(RunUntil(*ed, [&] {
    ++frames;
    if (Inside(p).playback.picturesShown > lastShown) {
      EXPECT_EQ(PageShown(Inside(p).playback.texture2->pixels(), 120), 0);
      if (lastShown > 0) gaps.push_back(frames - ticksAtLast);
      lastShown = Inside(p).playback.picturesShown;
      ticksAtLast = frames;
    }
    return gaps.size() >= 3;
  }));
  // One picture every 100 ms, that is every tenth frame, unless the workers were late.
  for (int g : gaps) EXPECT_GE(g, 10);
  StopPlay(*ed);
}

TEST(Playback, TheTimerFollowsTheSpeedTable) {
  struct Case {
    float value;
    int interval;
    const char* label;
  } cases[] = {{0, 2000, "0.5"},   {0.1f, 1000, "1"}, {0.34f, 250, "4"}, {0.5f, 100, "10"},
               {0.7f, 70, "14.2"}, {1, 40, "25"},     {1.2f, 120, ""},   {-0.3f, -20, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    playback::PlaySpeed s = playback::PlaySpeedOf(playback::PlaySpeedStep(c.value));
    EXPECT_EQ(s.interval, c.interval);
    EXPECT_STREQ(s.label, c.label);
  }
  // Ticks with a play running: a picture is due whenever the counter is a multiple of
  // interval / 10; a change of speed counts from the next tick.
  Editor ed;
  playback::Playback& pb = Inside(ed).playback;
  Inside(ed).ctx.play_flag = true;
  auto dueTicks = [&](int ticks) {
    std::vector<int> due;
    for (int t = 0; t < ticks; ++t) {
      pb.UpdateFrame();
      if (pb.idx_update == 1) due.push_back(t);
    }
    return due;
  };
  pb.idx_update = 0;
  pb.interval = 40;
  EXPECT_EQ(dueTicks(9), (std::vector<int>{0, 4, 8}));
  pb.interval = 2000;
  auto slow = dueTicks(401);
  EXPECT_EQ(slow, (std::vector<int>{199, 399}));
  Inside(ed).ctx.play_flag = false;
  pb.idx_update = 5;
  EXPECT_TRUE(dueTicks(50).empty());  // the counter runs, nothing is due without a play
  EXPECT_EQ(pb.idx_update, 55);
}

TEST(Playback, TheInterfaceFollowsThePlayAndSpaceStopsIt) {
  auto ed = WithPages(1);
  Painter& p = ed->painter();
  auto shown = [&](const char* n) {
    auto* o = ed->engine->scene().FindAny(n);
    return o && o->activeInHierarchy();
  };
  ASSERT_TRUE(ed->driver->Tap("Btn_Play"));
  ASSERT_TRUE(RunUntil(*ed, [&] { return ed->state() == State::play; }));
  ed->driver->Frame();
  EXPECT_FALSE(shown("Btn_Undo"));
  EXPECT_FALSE(shown("Btn_Previous"));
  EXPECT_FALSE(shown("Btn_PenColor"));
  EXPECT_TRUE(shown("Btn_PlaySpeed"));
  EXPECT_TRUE(shown("Btn_Play"));
  auto* icon = ed->engine->scene().FindAny("Btn_Play")->Find("Icon")->GetComponent<engine::Image>();
  EXPECT_EQ(icon->resourcePath(), "Img/UI/stop");
  // The speed window and its scroll bar; the record button, which records nothing, is hidden.
  ASSERT_TRUE(ed->driver->Tap("Btn_PlaySpeed"));
  EXPECT_TRUE(shown("Win_PlaySpeed"));
  auto* bar = ed->engine->scene().FindAny("Scrollbar_PlaySpeed")->GetComponent<engine::Slider>();
  auto* label = ed->engine->scene().FindAny("Text_Frame")->GetComponent<engine::Text>();
  EXPECT_EQ(label->text(), "10");
  bar->set_value(1);
  EXPECT_EQ(Inside(p).playback.interval, 40);
  EXPECT_EQ(label->text(), "25");
  EXPECT_FALSE(shown("Btn_Rec"));

  engine::Input& in = ed->engine->input();
  in.FeedKey(engine::Key::Space, true);
  ed->driver->Frame();
  in.FeedKey(engine::Key::Space, false);
  EXPECT_EQ(ed->state(), State::stop);
  ASSERT_TRUE(RunUntil(*ed, [&] { return !Inside(p).playback.busy(); }));
  ed->driver->Frame();
  EXPECT_TRUE(shown("Btn_Undo"));
  EXPECT_TRUE(shown("Btn_PenColor"));
  EXPECT_FALSE(shown("Btn_PlaySpeed"));
  EXPECT_FALSE(shown("Win_PlaySpeed"));
  EXPECT_EQ(icon->resourcePath(), "Img/UI/play");
  // Outside a play the speed button does not open its window.
  Inside(p).ctx.gameState.state = State::stop;
  EXPECT_FALSE(ed->driver->Tap("Btn_PlaySpeed"));  // hidden: nothing to tap
}

// An interstitial that has loaded and counts how often it was shown.
class LoadedAd : public engine::InterstitialAd {
 public:
  explicit LoadedAd(int* shows) : shows_(shows) {}
  void LoadAd() override {}
  bool IsLoaded() const override { return true; }
  void Show() override { ++*shows_; }
  const std::string& adUnitId() const override { return id_; }

 private:
  int* shows_;
  std::string id_ = "test";
};

TEST(Playback, TheInterstitialShowsOnceAtTheFirstStopAfterItLoaded) {
  auto ed = WithPages(1);
  Painter& p = ed->painter();
  // The desktop stand-in never loads: a stop shows nothing.
  StartPlay(*ed);
  StopPlay(*ed);
  EXPECT_FALSE(Inside(p).ads.isAdShowed);
  int shows = 0;
  Inside(p).ads.interstitial = std::make_unique<LoadedAd>(&shows);
  for (int play = 0; play < 2; ++play) {
    StartPlay(*ed);
    EXPECT_EQ(shows, play);  // never at the start
    StopPlay(*ed);
    EXPECT_EQ(shows, 1);
  }
  EXPECT_TRUE(Inside(p).ads.isAdShowed);
}

// ----- export ----------------------------------------------------------------------------------

bool Export(Editor& ed) {
  Painter& p = ed.painter();
  p.OnBtnExportClick();
  if (ed.state() != State::export_) return false;
  return RunUntil(ed, [&] { return !Inside(p).exporter.busy(); });
}

gif::GifImage ReadGif(const fs::path& path) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(engine::ReadWholeFile(path, bytes, 1u << 28));
  gif::GifImage image;
  gif::GifDecoder().DecodeImage(bytes, image);
  return image;
}

Color32 At(const gif::GifFrame& f, int x, int y) {
  return f.pixels[size_t(y) * f.width + x];
}

TEST(GifExportScene, EveryPageBecomesAFullSizeFrameOnWhitePaper) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  Inside(p).playback.interval = 250;
  ASSERT_TRUE(Export(*ed));
  EXPECT_EQ(Inside(p).exporter.lastError, "");
  EXPECT_FALSE(Inside(p).exporter.EncodingFlag);
  EXPECT_FALSE(Inside(p).ctx.play_flag);
  const fs::path file = ed->root.path() / (Inside(p).ctx.projectFileName + ".gif");
  ASSERT_EQ(Inside(p).exporter.ExportPath(), file.string());
  gif::GifImage image = ReadGif(file);
  ASSERT_EQ(image.frames().size(), 3u);
  EXPECT_EQ(image.timePerFrame, 25.0f);
  for (int i = 0; i < 3; ++i) {
    const gif::GifFrame& f = image.frames()[size_t(i)];
    ASSERT_EQ(f.width, 120);
    ASSERT_EQ(f.height, 240);
    Color32 ink = At(f, 60, 120), want = kPageColours[i].ToColor32();
    EXPECT_NEAR(ink.r, want.r, 24) << "page " << i;
    EXPECT_NEAR(ink.g, want.g, 24) << "page " << i;
    EXPECT_NEAR(ink.b, want.b, 24) << "page " << i;
    EXPECT_GE(At(f, 60, 30).r, 240);  // paper
    EXPECT_GE(At(f, 60, 30).b, 240);
  }
  // giflib reads the same file: three frames, local tables after the first.
  int err = 0;
  GifFileType* g = DGifOpenFileName(file.c_str(), &err);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->ImageCount, 3);
  EXPECT_EQ(g->SavedImages[0].ImageDesc.ColorMap, nullptr);
  EXPECT_NE(g->SavedImages[2].ImageDesc.ColorMap, nullptr);
  DGifCloseFile(g, &err);
  // The scanner heard of the file, the user was told, the current page is back.
  auto* scanner = dynamic_cast<engine::DesktopMediaScanner*>(Inside(p).exporter.mediaScanner.get());
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(scanner->scanned(), std::vector<std::string>{file.string()});
  EXPECT_TRUE(testing::TipReads(*ed, testing::TableText(*ed, "exportDone") + file.string()));
  EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);
  // A following play starts cleanly with page 0.
  StartPlay(*ed);
  ASSERT_TRUE(RunUntil(*ed, [&] { return Inside(p).playback.picturesShown >= 1; }));
  EXPECT_EQ(PageShown(Inside(p).playback.texture2->pixels(), 120), 0);
  StopPlay(*ed);
}

// The export begins at the tap (its tip does not hold it up) and counts its pages under the
// spinner: every count is on the screen for a frame, as text and as a bar, and both go once the
// file is written.
TEST(GifExportScene, TheProgressShowsEveryPageCountAsTextAndBar) {
  auto ed = WithPages(3);
  engine::Scene& scene = ed->engine->scene();
  auto* text = scene.FindAny("Text_LoadingProgress")->GetComponent<engine::Text>();
  engine::SceneObject* bar = scene.FindAny("Bar_LoadingProgress");
  auto* fill = bar->Find("Fill")->GetComponent<engine::RectTransform>();
  ASSERT_TRUE(ed->driver->Tap("Btn_More"));
  ASSERT_TRUE(ed->driver->Tap("Btn_Export"));
  EXPECT_TRUE(testing::TipReads(*ed, testing::TableText(*ed, "exportStart")));
  std::vector<std::string> counts;
  std::vector<float> shares;
  int frames = 0;
  for (; frames < 100 && Inside(*ed).exporter.busy(); ++frames) {
    if (!text->text().empty() && (counts.empty() || counts.back() != text->text())) {
      counts.push_back(text->text());
      EXPECT_TRUE(bar->activeInHierarchy()) << text->text();
      shares.push_back(fill->anchorMax().x);
    }
    ed->driver->Frame();
  }
  EXPECT_LT(frames, 20) << "the export waited for something";
  EXPECT_EQ(counts, (std::vector<std::string>{"0 / 3", "1 / 3", "2 / 3"}));
  EXPECT_EQ(shares, (std::vector<float>{0, 1 / 3.0f, 2 / 3.0f}));
  EXPECT_EQ(text->text(), "");
  EXPECT_FALSE(bar->activeSelf());
  EXPECT_TRUE(fs::exists(Inside(*ed).exporter.ExportPath()));
}

TEST(GifExportScene, ADamagedPageExportsBlankAndAnUnwritableFileFailsCleanly) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  ASSERT_TRUE(Export(*ed));
  // Page 1's composite loses a quarter; the pages are unchanged, so the export reads it again.
  fs::path folder = Inside(p).store.ProjectFolder();
  fs::remove(folder / QuarterFileName(Inside(p).ctx.PageList[1]->picName, 3));
  ASSERT_TRUE(Export(*ed));
  EXPECT_EQ(Inside(p).exporter.lastError, "");
  gif::GifImage image = ReadGif(ed->root.path() / (Inside(p).ctx.projectFileName + ".gif"));
  ASSERT_EQ(image.frames().size(), 3u);
  EXPECT_GE(At(image.frames()[1], 60, 120).g, 240);  // white: the whole page is blank
  EXPECT_LE(At(image.frames()[2], 60, 120).g, 40);   // the blue page is whole

  // A folder where the file should go: the encoder cannot create it.
  fs::path gifPath = ed->root.path() / (Inside(p).ctx.projectFileName + ".gif");
  fs::remove(gifPath);
  fs::create_directory(gifPath);
  ASSERT_TRUE(Export(*ed));
  EXPECT_NE(Inside(p).exporter.lastError, "");
  EXPECT_FALSE(Inside(p).exporter.EncodingFlag);
  EXPECT_FALSE(Inside(p).ctx.play_flag);
  EXPECT_TRUE(testing::TipReads(*ed, testing::TableText(*ed, playback::GifExport::kFailedTip)));
  EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);
}

TEST(GifExportScene, TheVideoChoiceWritesAnMp4AtThePlaySpeedAndFailsLikeTheGif) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  Inside(p).playback.interval = 250;
  Inside(p).exporter.kind = playback::ExportKind::kMp4;
  ASSERT_TRUE(Export(*ed));
  EXPECT_EQ(Inside(p).exporter.lastError, "");
  const fs::path file = ed->root.path() / (Inside(p).ctx.projectFileName + ".mp4");
  ASSERT_EQ(Inside(p).exporter.ExportPath(), file.string());
  EXPECT_FALSE(fs::exists(ed->root.path() / (Inside(p).ctx.projectFileName + ".gif")));
  video::DecodedVideo v = video::ReadVideoFile(file.string());
  EXPECT_EQ(v.fpsNum, 4 * v.fpsDen);
  ASSERT_EQ(v.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const Color32 ink = v.frames[size_t(i)][size_t(120) * v.width + 60];
    const Color32 paper = v.frames[size_t(i)][size_t(30) * v.width + 60];
    const Color32 want = kPageColours[i].ToColor32();
    EXPECT_NEAR(ink.r, want.r, 24) << "page " << i;
    EXPECT_NEAR(ink.g, want.g, 24) << "page " << i;
    EXPECT_NEAR(ink.b, want.b, 24) << "page " << i;
    EXPECT_GE(paper.r, 240);
    EXPECT_GE(paper.b, 240);
  }
  // A folder where the file should go: a tip, back to stop, the page shown again.
  fs::remove(file);
  fs::create_directory(file);
  ASSERT_TRUE(Export(*ed));
  EXPECT_NE(Inside(p).exporter.lastError, "");
  EXPECT_FALSE(Inside(p).ctx.play_flag);
  EXPECT_EQ(ed->state(), State::stop);
  EXPECT_TRUE(
      testing::TipReads(*ed, testing::TableText(*ed, playback::GifExport::kFailedVideoTip)));
  EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);
}

// The video carries the sound in the project's folder, from the page its offset names; the GIF
// never looks at it; a sound that no longer decodes fails the video with a tip that says why.
TEST(GifExportScene, TheVideoCarriesTheProjectsSoundAndTheGifIgnoresIt) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  Inside(p).playback.interval = 500;  // 1.5 s of video
  ASSERT_TRUE(Export(*ed));           // the pages are stored: the folder is there
  const fs::path folder = Inside(p).store.ProjectFolder();
  engine::testing::WriteToneWav(folder / "sound.track", 2.0);
  std::ofstream(folder / "sound.info") << "offset 1\nmuted 1\n";
  Inside(p).exporter.kind = playback::ExportKind::kMp4;
  ASSERT_TRUE(Export(*ed));
  EXPECT_EQ(Inside(p).exporter.lastError, "");
  const fs::path file = ed->root.path() / (Inside(p).ctx.projectFileName + ".mp4");
  const video::DecodedSound d = video::ReadSoundStream(file.string());
  ASSERT_TRUE(d.present);
  EXPECT_EQ(d.codec, "aac");
  EXPECT_EQ(d.rate, 48000);
  EXPECT_EQ(d.channels, 2);
  // Half a second of silence (one page), then the sound to the end of the video.
  EXPECT_NEAR(double(d.samples.size() / 2) / d.rate, 1.5, 0.03);
  size_t loud = 0;
  while (loud < d.samples.size() && std::abs(d.samples[loud]) < 3000) ++loud;
  EXPECT_NEAR(double(loud / 2) / d.rate, 0.5, 0.01);
  EXPECT_EQ(video::ReadVideoFile(file.string()).frames.size(), 3u);

  std::ofstream(folder / "sound.track") << "no longer a sound";
  ASSERT_TRUE(Export(*ed));
  EXPECT_NE(Inside(p).exporter.lastError, "");
  EXPECT_FALSE(Inside(p).ctx.play_flag);
  EXPECT_EQ(ed->state(), State::stop);
  EXPECT_TRUE(testing::TipReads(*ed, testing::TableText(*ed, playback::GifExport::kFailedSoundTip) +
                                         "\n" + testing::TableText(*ed, "soundUnreadable")));
  EXPECT_FALSE(Inside(p).ctx.currentPage->isEmpty);

  Inside(p).exporter.kind = playback::ExportKind::kGif;
  ASSERT_TRUE(Export(*ed));
  EXPECT_EQ(Inside(p).exporter.lastError, "");
  EXPECT_EQ(ReadGif(ed->root.path() / (Inside(p).ctx.projectFileName + ".gif")).frames().size(),
            3u);
}

TEST(GifExportScene, AShortPressExportsTheGifAndHoldingOffersTheVideo) {
  auto ed = WithPages(2);
  Painter& p = ed->painter();
  auto shown = [&](const char* name) {
    auto* o = ed->engine->scene().FindAny(name);
    return o && o->activeInHierarchy();
  };
  const fs::path base = ed->root.path() / Inside(p).ctx.projectFileName;
  auto exported = [&] {
    ed->driver->Frame();
    return RunUntil(*ed, [&] { return !Inside(p).exporter.busy() && ed->state() == State::stop; });
  };
  ASSERT_TRUE(ed->driver->Tap("Btn_More"));
  ASSERT_TRUE(ed->driver->Tap("Btn_Export"));
  ASSERT_TRUE(exported());
  EXPECT_TRUE(fs::exists(base.string() + ".gif"));
  EXPECT_FALSE(fs::exists(base.string() + ".mp4"));
  EXPECT_FALSE(shown("Win_Export"));
  fs::remove(base.string() + ".gif");

  // Held: the window opens and nothing is exported yet.
  ASSERT_TRUE(ed->driver->Tap("Btn_More"));
  auto at = ed->driver->CenterOf("Btn_Export");
  ASSERT_TRUE(at);
  ed->driver->Down(5, *at);
  for (int i = 0; i < 60; ++i) ed->driver->Frame();
  ed->driver->Up(5);
  ed->driver->Frame();
  EXPECT_TRUE(shown("Win_Export"));
  EXPECT_EQ(ed->state(), State::stop);
  EXPECT_FALSE(fs::exists(base.string() + ".gif"));
  ASSERT_TRUE(ed->driver->Tap("Btn_ExportMp4"));
  ASSERT_TRUE(exported());
  EXPECT_FALSE(shown("Win_Export"));
  EXPECT_EQ(video::ReadVideoFile(base.string() + ".mp4").frames.size(), 2u);
  EXPECT_FALSE(fs::exists(base.string() + ".gif"));

  // A short press is the GIF again.
  ASSERT_TRUE(ed->driver->Tap("Btn_More"));
  ASSERT_TRUE(ed->driver->Tap("Btn_Export"));
  ASSERT_TRUE(exported());
  EXPECT_TRUE(fs::exists(base.string() + ".gif"));
}

TEST(GifExportScene, PlayAndExportKeepOutOfEachOther) {
  auto ed = WithPages(3);
  Painter& p = ed->painter();
  // Export during a play: nothing.
  StartPlay(*ed);
  p.OnBtnExportClick();
  EXPECT_EQ(ed->state(), State::play);
  StopPlay(*ed);
  // Play during an export (before its encoding has begun and while it runs): nothing.
  p.OnBtnExportClick();
  ASSERT_EQ(ed->state(), State::export_);
  ed->driver->Frame();
  p.OnBtnPlayClick();
  ed->driver->Frame();
  EXPECT_EQ(ed->state(), State::export_);
  EXPECT_FALSE(Inside(p).playback.playShown);
  // A tap on play in every frame of the export, read from the main thread's own state: the
  // encoding thread's flag alone may already be down between two frames.
  for (int f = 0; f < 2000 && ed->state() == State::export_; ++f) {
    p.OnBtnPlayClick();
    ed->driver->Frame();
    EXPECT_FALSE(Inside(p).playback.playShown) << "frame " << f;
  }
  ASSERT_TRUE(RunUntil(*ed, [&] { return !Inside(p).exporter.busy(); }));
  EXPECT_EQ(ed->state(), State::stop);
  // The loading indicator counted the frames meanwhile; now it is empty again.
  EXPECT_EQ(Inside(p).exporter.ProgressText(), "");
}

}  // namespace
}  // namespace pomelu
