// Importing into a whole editor: a PNG laid on the current layer (and undone), a GIF's frames
// and a numbered PNG sequence made into pages after the current one, and damaged or hostile
// files refused with a tip, leaving the pages and the project folder as they were.
#include <gtest/gtest.h>

#include <fstream>

#include "app/test_support.h"
#include "engine/platform/png.h"
#include "format/picture_bytes.h"
#include "gif/gif_decoder.h"
#include "gif/gif_encoder.h"
#include "import/picture_import.h"

namespace pomelu::testing {
namespace {

namespace fs = std::filesystem;
using engine::Color32;

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Png(int w, int h, Color32 c) {
  return engine::EncodePng(std::vector<Color32>(size_t(w) * h, c), w, h);
}

// The layer picture `layer` of page `i` as stored in the project folder.
std::vector<Color32> StoredLayer(Editor& ed, int i, int layer) {
  auto& ctx = Inside(ed).ctx;
  return ReadPicture(Inside(ed).store.ProjectFolder(), ctx.PageList[i]->layers[layer].picName,
                     size_t(ctx.width) * ctx.height)
      .pixels;
}

Color32 Centre(Editor& ed, const std::vector<Color32>& px) {
  auto& ctx = Inside(ed).ctx;
  return px[size_t(ctx.height / 2) * ctx.width + ctx.width / 2];
}

// The picture files (quarters) in the project folder; the folder itself may be made by the
// first write of a fresh project, as any page store makes it.
size_t FilesIn(const fs::path& folder) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(folder))
    n += e.is_regular_file() && e.path().filename().string().find(".png_") != std::string::npos;
  return n;
}

TEST(Import, PngBecomesAPictureOfTheCurrentLayerThatUndoTakesOff) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  const fs::path file = ed.root.path() / "red.png";
  // Larger than the page: fitted, so it covers the page's centre.
  WriteBytes(file, Png(ctx.width * 2, ctx.height * 2, {255, 0, 0, 255}));
  const int layer = ed.page().currLayerId;
  ed.painter().ImportPicture(file.string());
  ed.driver->Frame(2);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  EXPECT_EQ(ed.LayerPixel(layer, ctx.width / 2, ctx.height / 2), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(ed.CountInked(1 - layer), 0);
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame(2);
  EXPECT_EQ(ed.CountInked(layer), 0);
}

TEST(Import, ThreeFrameGifMakesThreePagesAfterTheCurrentOneThatMatchItsFrames) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  const fs::path file = ed.root.path() / "three.gif";
  const Color32 colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  {
    gif::GifEncoder enc;
    enc.Start(file.string());
    for (Color32 c : colours) {
      gif::GifFrame f(16, 12);
      for (auto& p : f.pixels) p = c;
      enc.AddFrame(&f);
    }
    enc.Finish();
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  gif::GifImage decoded;
  gif::GifDecoder().DecodeImage(bytes, decoded);
  ASSERT_EQ(decoded.m_Frames.size(), 3u);

  const PageObj* first = ctx.currentPage;
  ed.painter().ImportPages(file.string());
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  // Written a page a frame, the pages join the project only once all are written.
  EXPECT_EQ(ctx.PageList.size(), 1u);
  ed.driver->Frame(5);
  ASSERT_EQ(ctx.PageList.size(), 4u);
  EXPECT_EQ(ctx.currentPage, first);
  EXPECT_EQ(ctx.cur_p, 0);
  const int layer = first->currLayerId;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& f = decoded.m_Frames[i];
    const auto want = importing::FitToPage({f.width, f.height, f.pixels}, ctx.width, ctx.height);
    const auto got = StoredLayer(ed, i + 1, layer);
    EXPECT_EQ(got, want);
    const Color32 c = Centre(ed, got);
    EXPECT_NEAR(c.r, colours[i].r, 8);
    EXPECT_NEAR(c.g, colours[i].g, 8);
    EXPECT_NEAR(c.b, colours[i].b, 8);
    EXPECT_EQ(Centre(ed, StoredLayer(ed, i + 1, 1 - layer)).a, 0);
  }
  // The import is one page operation: undo takes every page back, redo brings them again.
  const PageObj* second = ctx.PageList[1].get();
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame(2);
  EXPECT_EQ(ctx.PageList.size(), 1u);
  EXPECT_EQ(ctx.currentPage, first);
  ed.painter().OnBtnRedoClick();
  ed.driver->Frame(2);
  ASSERT_EQ(ctx.PageList.size(), 4u);
  EXPECT_EQ(ctx.PageList[1].get(), second);
  EXPECT_EQ(ctx.currentPage, first);
  // A page made by the import opens as any stored page, its picture on the chosen layer.
  Inside(ed).pages.JumpToPage(2);
  ed.driver->Frame(4);
  EXPECT_EQ(ed.LayerPixel(layer, ctx.width / 2, ctx.height / 2).g,
            Centre(ed, StoredLayer(ed, 2, layer)).g);
}

TEST(Import, PngSequenceBecomesPagesInNumberOrder) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  const fs::path folder = ed.root.path() / "walk";
  fs::create_directory(folder);
  WriteBytes(folder / "walk10.png", Png(8, 8, {0, 0, 200, 255}));
  WriteBytes(folder / "walk2.png", Png(8, 8, {0, 200, 0, 255}));
  WriteBytes(folder / "walk1.png", Png(8, 8, {200, 0, 0, 255}));
  WriteBytes(folder / "readme.txt", {'x'});
  ed.painter().ImportPages(folder.string());
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  ed.driver->Frame(5);
  ASSERT_EQ(ctx.PageList.size(), 4u);
  const int layer = ed.page().currLayerId;
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 1, layer)), (Color32{200, 0, 0, 255}));
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 2, layer)), (Color32{0, 200, 0, 255}));
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 3, layer)), (Color32{0, 0, 200, 255}));
}

TEST(Import, DamagedOrHostileFilesAreRefusedWithATipAndChangeNothing) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  const fs::path in = ed.root.path() / "in";
  fs::create_directory(in);
  const auto good = Png(8, 8, {1, 2, 3, 255});
  std::vector<uint8_t> huge(good.begin(), good.begin() + 33);
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  WriteBytes(in / "cut.png", {good.begin(), good.begin() + long(good.size() / 2)});
  WriteBytes(in / "huge.png", huge);
  WriteBytes(in / "text.png", {'h', 'e', 'l', 'l', 'o'});
  WriteBytes(in / "huge.gif",
             {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B});
  WriteBytes(in / "text.gif", {'h', 'e', 'l', 'l', 'o'});
  fs::create_directory(in / "empty");
  // A sequence whose third picture is cut short: the two before it are taken back.
  fs::create_directory(in / "broken");
  WriteBytes(in / "broken" / "a1.png", good);
  WriteBytes(in / "broken" / "a2.png", good);
  WriteBytes(in / "broken" / "a3.png", {good.begin(), good.begin() + 40});

  struct Case {
    const char* path;
    bool pages;
    const char* key;
  } cases[] = {
      {"cut.png", false, importing::kNotAPictureKey},
      {"huge.png", false, importing::kTooLargeKey},
      {"text.png", false, importing::kNotAPictureKey},
      {"huge.gif", true, importing::kTooLargeKey},
      {"text.gif", true, importing::kNotAPictureKey},
      {"text.png", true, importing::kNotAPictureKey},
      {"empty", true, importing::kNothingToImportKey},
      {"broken", true, importing::kNotAPictureKey},
  };
  const fs::path project = Inside(ed).store.ProjectFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t files = fs::exists(project) ? FilesIn(project) : 0;
    const uint64_t changes = ed.page().changes();
    const std::string path = (in / c.path).string();
    if (c.pages) {
      ed.painter().ImportPages(path);
      ed.driver->Tap("Btn_Ok");  // a sequence is counted before it is read: the question comes
    } else {
      ed.painter().ImportPicture(path);
    }
    ed.driver->Frame(5);
    EXPECT_TRUE(TipReads(ed, TableText(ed, c.key)));
    EXPECT_EQ(ctx.PageList.size(), 1u);
    EXPECT_TRUE(ed.page().elements.empty());
    EXPECT_EQ(ed.page().changes(), changes);
    EXPECT_EQ(fs::exists(project) ? FilesIn(project) : 0, files);
  }
}

}  // namespace
}  // namespace pomelu::testing
