// Importing into a whole editor: a PNG laid on the current layer (and undone), a GIF's frames
// and a numbered PNG sequence made into pages after the current one, and damaged or hostile
// files refused with a tip, leaving the pages and the project folder as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/test_support.h"
#include "engine/platform/png.h"
#include "format/picture_bytes.h"
#include "gif/gif_decoder.h"
#include "gif/gif_encoder.h"
#include "import/picture_import.h"
#include "ui/msg_box.h"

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

// The text of the question shown, empty when none is.
std::string Question(Editor& ed) {
  engine::SceneObject* box = ed.engine->scene().Find("msg_box_ex(Clone)");
  return box && box->activeInHierarchy() ? box->GetComponent<MsgBoxEx>()->text->text() : "";
}

// A GIF of `frames` 1 × 1 images, built by hand; `brokenAt` (counted from 0) gets an LZW code
// size no decoder takes, -1 for none.
std::vector<uint8_t> TinyGif(int frames, int brokenAt = -1) {
  std::vector<uint8_t> b{'G',  'I', 'F', '8', '9', 'a', 1, 0, 1,  0,
                         0x80, 0,   0,   255, 0,   0,   0, 0, 255};  // a 1 × 1 screen, two colours
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    b.push_back(i == brokenAt ? 12 : 2);    // the LZW code size
    b.insert(b.end(), {2, 0x44, 0x01, 0});  // clear, colour 0, end
  }
  b.push_back(0x3B);
  return b;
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
  ed.driver->Frame(2);  // the file is looked over off the frame, then the question comes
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
  ed.driver->Frame(2);
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  ed.driver->Frame(5);
  ASSERT_EQ(ctx.PageList.size(), 4u);
  const int layer = ed.page().currLayerId;
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 1, layer)), (Color32{200, 0, 0, 255}));
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 2, layer)), (Color32{0, 200, 0, 255}));
  EXPECT_EQ(Centre(ed, StoredLayer(ed, 3, layer)), (Color32{0, 0, 200, 255}));
}

TEST(Import, ClipBecomesAPageAPictureInOrderFittedAsAGifIs) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  // 32 × 24, red, green, blue, one picture each, lossless H.264.
  ed.painter().ImportPages(POMELU_IMPORT_DATA_DIR "/three_colours.mp4");
  ed.driver->Frame(2);
  EXPECT_NE(Question(ed).find('3'), std::string::npos) << Question(ed);
  ASSERT_TRUE(ed.driver->Tap("Btn_Ok"));
  ed.driver->Frame(5);
  ASSERT_EQ(ctx.PageList.size(), 4u);
  const int layer = ed.page().currLayerId;
  const Color32 want[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto got = StoredLayer(ed, i + 1, layer);
    // Smaller than the page: 1:1 and centred, the page around it clear.
    const Color32 c = Centre(ed, got);
    EXPECT_NEAR(c.r, want[i].r, 6);
    EXPECT_NEAR(c.g, want[i].g, 6);
    EXPECT_NEAR(c.b, want[i].b, 6);
    EXPECT_EQ(c.a, 255);
    size_t opaque = 0;
    for (Color32 p : got) opaque += p.a == 255;
    EXPECT_EQ(opaque, 32u * 24u);
  }
}

TEST(Import, ALongSourceAsksForItsFirstThousandPictures) {
  Editor ed;
  ed.driver->Frame(2);
  auto& ctx = Inside(ed).ctx;
  const fs::path file = ed.root.path() / "long.gif";
  WriteBytes(file, TinyGif(1003));
  ed.painter().ImportPages(file.string());
  ed.driver->Frame(2);
  std::string want = TableText(ed, "importPagesFirstQuestion"), got = Question(ed);
  for (auto [key, n] : {std::pair{"{count}", "1000"}, {"{total}", "1003"}})
    for (size_t at; (at = want.find(key)) != std::string::npos;) want.replace(at, 7, n);
  std::replace(got.begin(), got.end(), '\n', ' ');  // the box wraps the text
  EXPECT_EQ(got, want);
  ASSERT_TRUE(ed.driver->Tap("msg_box_ex(Clone)/Btn_Cancel"));
  ed.driver->Frame(2);
  EXPECT_EQ(ctx.PageList.size(), 1u);
  // Cancelled, the import is over: another may start.
  ed.painter().ImportPages(file.string());
  ed.driver->Frame(2);
  EXPECT_FALSE(Question(ed).empty());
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
  // A GIF whose second image cannot be decoded: counted whole, it fails while its pages are
  // written, and the first is taken back.
  WriteBytes(in / "broken.gif", TinyGif(3, 1));
  // A clip cut short.
  {
    std::ifstream clipIn(POMELU_IMPORT_DATA_DIR "/three_colours.mp4", std::ios::binary);
    const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(clipIn)), {});
    WriteBytes(in / "cut.mp4", {clip.begin(), clip.begin() + long(clip.size() * 2 / 3)});
  }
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
      {"broken.gif", true, importing::kNotAPictureKey},
      {"cut.mp4", true, importing::kNotAPictureKey},
  };
  const fs::path project = Inside(ed).store.ProjectFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t files = fs::exists(project) ? FilesIn(project) : 0;
    const uint64_t changes = ed.page().changes();
    const std::string path = (in / c.path).string();
    if (c.pages) {
      ed.painter().ImportPages(path);
      ed.driver->Frame(2);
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
