// Scene tests of the GIF renderers: an exported GIF cycles its frames at its delay on a raw image
// and on a sprite, a GIF without delays keeps the renderer's, a missing file shows nothing, and
// the open window's row of an exported project plays its GIF (also under a relative storage
// root).
#include "playback/gif_renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/test_support.h"
#include "gif/gif_encoder.h"
#include "ui/open_window.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using playback::GifRenderer;
using testing::Editor;

// A GIF of `n` flat frames, frame i in a grey of 40 + 80 i, `w` × `h`, delay `ms`.
fs::path WriteGif(const fs::path& dir, int n, int ms, int w = 8, int h = 6) {
  fs::path p = dir / ("anim" + std::to_string(n) + "_" + std::to_string(ms) + ".gif");
  gif::GifEncoder enc;
  enc.SetDelay(ms);
  enc.Start(p.string());
  for (int i = 0; i < n; ++i) {
    gif::GifFrame f(w, h);
    f.Clear(engine::Color::FromColor32({uint8_t(40 + 80 * i), uint8_t(40 + 80 * i), 0, 255}));
    enc.AddFrame(&f);
  }
  enc.Finish();
  return p;
}

bool RunUntil(Editor& ed, const std::function<bool()>& done, int maxFrames = 20000) {
  for (int i = 0; i < maxFrames && !done(); ++i) ed.driver->Frame();
  return done();
}

template <class R>
R* MakeRenderer(Editor& ed, const fs::path& gif) {
  engine::SceneObject* o = ed.engine->scene().CreateObject("GifView");
  o->AddComponent<engine::RectTransform>();
  o->AddComponent<engine::RawImage>();
  o->AddComponent<engine::SpriteRenderer>();
  R* r = o->AddComponent<R>();
  r->m_GifFilePath = gif.string();
  return r;
}

TEST(GifRenderer, AnExportedGifCyclesItsFramesAtItsDelay) {
  Editor ed;
  fs::path gif = WriteGif(ed.root.path(), 3, 100);
  auto* ui = MakeRenderer<playback::GifUIRenderer>(ed, gif);
  auto* mesh = MakeRenderer<playback::GifMeshRenderer>(ed, gif);
  ASSERT_TRUE(RunUntil(ed, [&] {
    return ui->m_State == GifRenderer::State::Show && mesh->m_State == GifRenderer::State::Show;
  }));
  ASSERT_EQ(ui->m_Textures.size(), 3u);
  EXPECT_FLOAT_EQ(ui->m_Delay.load(), 0.1f);
  EXPECT_EQ(ui->m_RawImage->texture(), ui->m_Textures[size_t(ui->m_Index)]);
  EXPECT_EQ(ui->m_RawImage->rectTransform()->sizeDelta().x, 8);  // its own size
  EXPECT_EQ(mesh->m_MeshRenderer->sprite().texture, mesh->m_Textures[size_t(mesh->m_Index)]);
  EXPECT_EQ(mesh->m_TextureId, std::hash<std::string>{}("_MainTex"));
  // Each frame for about ten displayed frames of 0.01 s, repeating.
  std::vector<int> changes;
  for (int f = 0; f < 75; ++f) {
    int before = ui->m_Index;
    ed.driver->Frame();
    if (ui->m_Index != before) {
      EXPECT_EQ(ui->m_Index, (before + 1) % 3);
      changes.push_back(f);
    }
  }
  EXPECT_GE(changes.size(), 6u);
  EXPECT_LE(changes.size(), 8u);
  for (size_t i = 1; i < changes.size(); ++i) {
    EXPECT_GE(changes[i] - changes[i - 1], 9);
    EXPECT_LE(changes[i] - changes[i - 1], 11);
  }
  EXPECT_EQ(ui->m_RawImage->texture(), ui->m_Textures[size_t(ui->m_Index)]);
}

TEST(GifRenderer, NoDelayKeepsTheRenderersAndAMissingFileShowsNothing) {
  Editor ed;
  auto* r = MakeRenderer<playback::GifUIRenderer>(ed, WriteGif(ed.root.path(), 2, 0));
  auto* missing = MakeRenderer<playback::GifUIRenderer>(ed, ed.root.path() / "none.gif");
  ASSERT_TRUE(RunUntil(ed, [&] { return r->m_State == GifRenderer::State::Show; }));
  EXPECT_FLOAT_EQ(r->m_Delay.load(), 0.1f);
  ed.driver->Frame(20);
  EXPECT_EQ(missing->m_State, GifRenderer::State::Decoding);
  EXPECT_EQ(missing->m_RawImage->texture(), nullptr);
  // A renderer destroyed while decoding takes its thread down with it.
  auto* gone = MakeRenderer<playback::GifUIRenderer>(ed, WriteGif(ed.root.path(), 3, 50, 400, 300));
  ed.driver->Frame();
  ed.engine->scene().Destroy(&gone->gameObject());
  ed.driver->Frame();
}

// Also with a storage root given relative to the working folder (`--root animations`): the
// row's GIF is read from the storage root, not from the program's resources.
class OpenWindowGif : public ::testing::TestWithParam<bool> {};

TEST_P(OpenWindowGif, TheRowOfAnExportedProjectPlaysItsGif) {
  const bool relativeRoot = GetParam();
  Editor ed;
  Painter& p = ed.painter();
  struct WorkingFolder {
    fs::path was = fs::current_path();
    ~WorkingFolder() { fs::current_path(was); }
  } keep;
  if (relativeRoot) {
    fs::current_path(ed.root.path().parent_path());
    Inside(p).ctx.gameInfo->storeRootFile = ed.root.path().filename().string();
  }
  p.OnBtnSaveClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return ed.state() == State::stop && Inside(p).io.save_firstIn; }));
  p.OnBtnExportClick();
  ASSERT_TRUE(RunUntil(ed, [&] { return !Inside(p).exporter.busy(); }));
  ASSERT_EQ(Inside(p).exporter.lastError, "");
  p.OnBtnOpenClick();
  ed.driver->Frame();  // the rows are read beside the frames
  engine::SceneObject* item = ed.engine->scene().FindAny("Item_" + Inside(p).ctx.projectFileName);
  ASSERT_NE(item, nullptr);
  auto* r = item->Find("Image_pic")->GetComponent<playback::GifUIRenderer>();
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(RunUntil(ed, [&] { return r->m_State == GifRenderer::State::Show; }));
  ASSERT_EQ(r->m_Textures.size(), 1u);
  // Decoded small, and shown inside the thumbnail's box with the page's proportions.
  const auto& t = *r->m_Textures[0];
  EXPECT_LE(t.width(), 300);
  EXPECT_EQ(t.width() * 2, t.height());
  engine::RectTransform* rt = r->m_RawImage->rectTransform();
  engine::Vec2 size = rt->sizeDelta();
  EXPECT_NEAR(size.x * 2, size.y, 1);
  // Centred where the still thumbnail was.
  engine::Box box = rt->ScreenBox();
  engine::Box frame = item->Find("Image_frame")->GetComponent<engine::RectTransform>()->ScreenBox();
  EXPECT_NEAR((box.x0 + box.x1) / 2, (frame.x0 + frame.x1) / 2, 1);
  EXPECT_EQ(r->m_RawImage->texture(), r->m_Textures[0]);
}

INSTANTIATE_TEST_SUITE_P(GifRenderer, OpenWindowGif, ::testing::Bool(), [](const auto& info) {
  return info.param ? "RelativeRoot" : "AbsoluteRoot";
});

}  // namespace
}  // namespace pomelu
