// The Import window: opened from the "More" panel it lists the import folder (made on demand)
// with each entry's kind, says where to put files while the folder is empty, pages a long list,
// and a tap on a row imports it; everything of it lies on its card, drawn, in both languages.
#include "ui/import_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/test_support.h"
#include "engine/platform/png.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

engine::SceneObject* Obj(Editor& ed, const std::string& path) {
  return ed.driver->FindInterfaceObject(path);
}
std::string TextOf(Editor& ed, const std::string& path) {
  engine::SceneObject* o = Obj(ed, path);
  return o ? o->GetComponent<engine::Text>()->text() : "(none)";
}
void OpenWindow(Editor& ed) {
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Import"));
  ed.driver->Frame(2);  // listed off the frame
  ASSERT_NE(Obj(ed, "Win_Import"), nullptr);
}
void WritePng(const fs::path& p, engine::Color32 c) {
  const auto bytes = engine::EncodePng(std::vector<engine::Color32>(16, c), 4, 4);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every shown object of the window lies on its card, each text as wide as it is drawn; and the
// screen shows ink where each text is.
void CheckOnCard(Editor& ed) {
  engine::SceneObject* win = Obj(ed, "Win_Import");
  engine::SceneObject* card = win->children().front();
  const engine::Box box = card->GetComponent<engine::RectTransform>()->ScreenBox();
  const std::vector<engine::Color32> screen = ed.driver->ScreenPixels();
  const int W = ed.engine->screenWidth();
  int texts = 0;
  std::function<void(engine::SceneObject*)> check = [&](engine::SceneObject* o) {
    if (!o->activeInHierarchy()) return;
    if (auto* rt = o->GetComponent<engine::RectTransform>(); rt && o != card) {
      const engine::Box b = rt->ScreenBox();
      EXPECT_GE(b.x0, box.x0 - 0.5f) << o->name();
      EXPECT_LE(b.x1, box.x1 + 0.5f) << o->name();
      EXPECT_GE(b.y0, box.y0 - 0.5f) << o->name();
      EXPECT_LE(b.y1, box.y1 + 0.5f) << o->name();
      if (auto* t = o->GetComponent<engine::Text>(); t && !t->text().empty()) {
        for (const std::string& line : {t->text()}) {
          size_t widest = 0;
          for (size_t at = 0, next; at <= line.size(); at = next + 1) {
            next = std::min(line.find('\n', at), line.size());
            widest = std::max(widest,
                              size_t(MeasureTextWidth(line.substr(at, next - at), t->fontSize())));
          }
          EXPECT_LE(float(widest), b.x1 - b.x0 + 0.5f) << o->name() << ": '" << line << "'";
        }
        int ink = 0;
        for (int y = int(b.y0); y < int(b.y1); ++y)
          for (int x = int(b.x0); x < int(b.x1); ++x) {
            const engine::Color32 c = screen[size_t(y) * W + x];
            ink += c.r < 150 && c.g < 150 && c.b < 150;
          }
        EXPECT_GT(ink, 10) << o->name() << " is drawn";
        ++texts;
      }
    }
    for (engine::SceneObject* c : o->children()) check(c);
  };
  check(card);
  EXPECT_GE(texts, 2);
}

TEST(ImportWindow, AnEmptyFolderIsMadeAndTheWindowSaysWhereToPutFiles) {
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    Editor ed(360, 720, "desktop", language);
    const fs::path folder = ed.root.path() / "import";
    ASSERT_FALSE(fs::exists(folder));
    OpenWindow(ed);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(Obj(ed, "Win_Import/ImportItem_0"));
    std::string text = TextOf(ed, "Win_Import/Text_ImportEmpty"),
                want = testing::TableText(ed, "importFolderEmpty");
    want.replace(want.find("{path}"), 6, folder.string());  // on a line of its own
    std::erase(text, '\n');                                 // wrapped to the card
    std::string wantFlat = want;
    std::erase(wantFlat, ' ');
    std::erase(text, ' ');
    EXPECT_EQ(text, wantFlat);
    EXPECT_EQ(TextOf(ed, "Win_Import/Text_ImportTitle"), testing::TableText(ed, "titleImport"));
    CheckOnCard(ed);
    ASSERT_TRUE(ed.driver->Tap("Win_Import/Btn_Close_Import"));
    ed.driver->Frame();
    EXPECT_FALSE(Obj(ed, "Win_Import"));
  }
}

TEST(ImportWindow, RowsNameTheirKindsAndATapImportsAsThatKind) {
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    Editor ed(360, 720, "desktop", language);
    const fs::path folder = ed.root.path() / "import";
    fs::create_directory(folder);
    WritePng(folder / "b_red.png", {255, 0, 0, 255});
    fs::create_directory(folder / "c_walk");
    WritePng(folder / "c_walk" / "walk1.png", {0, 255, 0, 255});
    WritePng(folder / "c_walk" / "walk2.png", {0, 0, 255, 255});
    fs::copy_file(POMELU_IMPORT_DATA_DIR "/three_colours.mp4", folder / "a_clip.mp4");
    fs::copy_file(POMELU_SOUND_DATA_DIR "/tone.mp3", folder / "f_tone.mp3");
    // Not importable: a text, a folder without numbered PNGs, a link, a hidden file.
    std::ofstream(folder / "notes.txt") << "x";
    fs::create_directory(folder / "d_empty");
    fs::create_symlink(folder / "b_red.png", folder / "e_link.png");
    WritePng(folder / ".hidden.png", {1, 1, 1, 255});
    OpenWindow(ed);
    const std::string picture = testing::TableText(ed, "importKindPicture"),
                      pages = testing::TableText(ed, "importKindPages"),
                      sound = testing::TableText(ed, "importKindSound");
    const std::pair<const char*, std::string> want[] = {
        {"a_clip.mp4", pages}, {"b_red.png", picture}, {"c_walk", pages}, {"f_tone.mp3", sound}};
    for (int i = 0; i < 4; ++i) {
      const std::string row = "Win_Import/ImportItem_" + std::to_string(i);
      EXPECT_EQ(TextOf(ed, row + "/Text_Name"), want[i].first);
      EXPECT_EQ(TextOf(ed, row + "/Text_Kind"), want[i].second);
    }
    EXPECT_FALSE(Obj(ed, "Win_Import/ImportItem_4"));
    EXPECT_FALSE(Obj(ed, "Win_Import/Text_ImportEmpty"));
    EXPECT_FALSE(Obj(ed, "Win_Import/Pager"));
    CheckOnCard(ed);

    // The picture: laid on the current layer, the window gone.
    auto& ctx = Inside(ed).ctx;
    ASSERT_TRUE(ed.driver->Tap("Win_Import/ImportItem_1"));
    ed.driver->Frame(2);
    EXPECT_FALSE(Obj(ed, "Win_Import"));
    EXPECT_EQ(ed.page().elements.size(), 1u);
    EXPECT_EQ(ed.LayerPixel(ed.page().currLayerId, ctx.width / 2, ctx.height / 2),
              (engine::Color32{255, 0, 0, 255}));
    // The folder of numbered PNGs: pages, after the question.
    OpenWindow(ed);
    ASSERT_TRUE(ed.driver->Tap("Win_Import/ImportItem_2"));
    ed.driver->Frame(2);
    ASSERT_TRUE(ed.driver->Tap("msg_box_ex(Clone)/Btn_Ok"));
    ed.driver->Frame(3);
    EXPECT_EQ(ctx.PageList.size(), 3u);
    // The sound: the project's sound track.
    EXPECT_FALSE(ed.painter().soundView().has());
    OpenWindow(ed);
    ASSERT_TRUE(ed.driver->Tap("Win_Import/ImportItem_3"));
    ed.driver->Frame(3);
    EXPECT_TRUE(ed.painter().soundView().has());
  }
}

TEST(ImportWindow, ALongListIsPaged) {
  Editor ed(360, 720);
  const fs::path folder = ed.root.path() / "import";
  fs::create_directory(folder);
  for (int i = 0; i < 8; ++i)
    WritePng(folder / ("pic" + std::to_string(i) + ".png"), {9, 9, 9, 255});
  OpenWindow(ed);
  ASSERT_TRUE(Obj(ed, "Win_Import/Pager"));
  EXPECT_EQ(TextOf(ed, "Win_Import/Text_ImportPage"), "1 / 2");
  EXPECT_TRUE(Obj(ed, "Win_Import/ImportItem_5"));
  ASSERT_TRUE(ed.driver->Tap("Win_Import/Btn_PageDown"));
  ed.driver->Frame();
  EXPECT_EQ(TextOf(ed, "Win_Import/Text_ImportPage"), "2 / 2");
  EXPECT_EQ(TextOf(ed, "Win_Import/ImportItem_1/Text_Name"), "pic7.png");
  EXPECT_FALSE(Obj(ed, "Win_Import/ImportItem_2"));
  // A tap on the second page's row imports that row's entry.
  ASSERT_TRUE(ed.driver->Tap("Win_Import/ImportItem_0"));
  ed.driver->Frame(2);
  EXPECT_EQ(ed.page().elements.size(), 1u);
}

}  // namespace
}  // namespace pomelu
