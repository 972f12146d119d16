// Strokes that follow the pressure, through the real frame loop: the width runs from a share of
// the pen's width at a light touch to all of it at a full press, and the stored page (turned
// away and back, saved and opened again), undo and redo keep that shape; with the switch off,
// with a mouse, or pressed fully throughout, a stroke is the full-width stroke to the pixel; the
// switch is kept in the preferences. The exported page shows the same shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/export_command.h"
#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/png.h"

namespace pomelu {
namespace {

using engine::Color32;
using engine::kNoPressure;
using testing::Editor;

constexpr int kW = 120, kH = 240;

std::vector<Color32> LayerPixels(Editor& ed, int layer = 0) {
  return Inside(ed).ctx.cameraList.at(2 * size_t(layer))->targetTexture()->ReadPixels();
}

// Rows of column x of layer 0 whose alpha is at least half.
int InkHeight(Editor& ed, int x) {
  int n = 0;
  for (int y = 0; y < kH; ++y) n += ed.LayerPixel(0, x, y).a >= 128;
  return n;
}

void RunScript(Editor& ed, const std::string& script) {
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript(script, err), 0) << err.str();
}

// A horizontal stroke at the widest pen (0.1 world units, about 21 pixels on this screen) from
// x = 10 to 110, as a script drags it: its pressure going from `from` to `to`, or none.
void WideStroke(Editor& ed, float from, float to) {
  ed.painter().OnPenSizeChanged(1);
  std::ostringstream drag;
  drag << "drag 0 10 120 110 120 25";
  if (from != kNoPressure) drag << ' ' << from << ' ' << to;
  drag << '\n';
  RunScript(ed, drag.str());
}

TEST(Pressure, TheWidthFollowsThePressureAndTheStoredPageKeepsIt) {
  Editor full;
  WideStroke(full, kNoPressure, kNoPressure);
  const int fullWidth = InkHeight(full, 60);
  ASSERT_NEAR(fullWidth, 21, 1);

  testing::TempDir root;
  std::string project;
  std::vector<Color32> drawn;
  {
    Editor ed;
    Inside(ed).ctx.gameInfo->storeRootFile = root.path().string();
    Inside(ed).store.PrepareProjectFolder();
    WideStroke(ed, 0.05f, 1);
    ASSERT_EQ(ed.page().elements.size(), 1u);
    // A light touch draws about a third of the width, a full press nearly all of it, and the
    // edge swells without a step between.
    EXPECT_LE(InkHeight(ed, 14), fullWidth * 0.45);
    EXPECT_GE(InkHeight(ed, 14), fullWidth * 0.25);
    EXPECT_GE(InkHeight(ed, 106), fullWidth - 2);
    for (int x = 15; x <= 106; ++x) {
      EXPECT_GE(InkHeight(ed, x), InkHeight(ed, x - 1)) << "x=" << x;
      EXPECT_LE(InkHeight(ed, x), InkHeight(ed, x - 1) + 2) << "x=" << x;
    }
    drawn = LayerPixels(ed);

    // Undo takes it, redo gives the same picture back.
    ed.painter().OnBtnUndoClick();
    ed.driver->Frame();
    EXPECT_EQ(ed.CountInked(0), 0);
    ed.painter().OnBtnRedoClick();
    ed.driver->Frame();
    EXPECT_TRUE(LayerPixels(ed) == drawn) << "after redo";

    // The page put away (two pages on, out of the window of live pages) and shown again is read
    // from its stored picture.
    RunScript(ed,
              "tap Btn_Insert\nframe 3\ntap Btn_Insert\nframe 3\n"
              "tap Btn_Previous\nframe 3\ntap Btn_Previous\nframe 3\n");
    ASSERT_EQ(Inside(ed).ctx.cur_p, 0);
    EXPECT_TRUE(ed.page().elements.empty()) << "the page was not stored";
    EXPECT_TRUE(LayerPixels(ed) == drawn) << "after a page turn";
    RunScript(ed, "tap Btn_More\ntap Btn_Save\nframe 700\n");
    project = Inside(ed).ctx.projectFileName;
  }
  // The exported page shows the same thin start and full end on white paper.
  {
    const std::filesystem::path pngs = root.path() / "pngs";
    ExportOptions o;
    o.root = root.path().string();
    o.project = project;
    o.pngDir = pngs.string();
    o.screenWidth = kW;
    o.screenHeight = kH;
    std::ostringstream out, err;
    ASSERT_EQ(RunExport(o, out, err), 0) << err.str();
    std::vector<uint8_t> png;
    ASSERT_FALSE(engine::ReadWholeFile(pngs / "page_0001.png", png, 1 << 24));
    auto pic = engine::DecodePng(png);
    ASSERT_TRUE(pic);
    auto dark = [&](int x) {
      int n = 0;
      for (int y = 0; y < kH; ++y) n += pic->pixels[size_t(y) * kW + size_t(x)].r < 141;
      return n;
    };
    auto ink = [&](int x) {
      int n = 0;
      for (int y = 0; y < kH; ++y) n += drawn[size_t(y) * kW + size_t(x)].a >= 128;
      return n;
    };
    for (int x : {14, 40, 70, 106}) EXPECT_NEAR(dark(x), ink(x), 1) << "x=" << x;
  }
  Editor ed;  // the program again, opening the project
  Inside(ed).ctx.gameInfo->storeRootFile = root.path().string();
  RunScript(ed, "tap Btn_More\ntap Btn_Open\nframe\ntap Item_" + project +
                    "\nframe\ntap Btn_Ok\nframe 3\n");
  ASSERT_EQ(Inside(ed).ctx.projectFileName, project);
  RunScript(ed, "tap Btn_Previous\nframe 3\ntap Btn_Previous\nframe 3\n");
  ASSERT_EQ(Inside(ed).ctx.cur_p, 0);
  EXPECT_TRUE(LayerPixels(ed) == drawn) << "after opening the project";
}

TEST(Pressure, AJitteryReadingGivesASmoothEdge) {
  // A sensor that reads light and hard in turn, frame after frame: unfiltered, the width would
  // jump by 8 pixels from each point to the next.
  Editor ed;
  ed.painter().OnPenSizeChanged(1);
  ed.driver->Down(0, {10, 120}, 0.6f);
  ed.driver->Frame();
  for (int i = 1; i <= 25; ++i) {
    ed.driver->Move(0, {10 + 4.0f * i, 120}, i % 2 ? 0.3f : 0.9f);
    ed.driver->Frame();
  }
  ed.driver->Up(0);
  ed.driver->Frame(2);
  for (int x = 15; x <= 106; ++x) {
    EXPECT_NEAR(InkHeight(ed, x), InkHeight(ed, x - 1), 2) << "x=" << x;
    EXPECT_NEAR(InkHeight(ed, x), 0.72 * 21, 3) << "x=" << x;  // about the mean pressure's width
  }
}

TEST(Pressure, WithoutPressureAStrokeIsTheFullWidthStrokeToThePixel) {
  Editor reference;
  WideStroke(reference, kNoPressure, kNoPressure);
  const std::vector<Color32> full = LayerPixels(reference);
  struct Case {
    const char* name;
    float from, to;
    bool switchOff;
  } const cases[] = {
      {"a mouse", kNoPressure, kNoPressure, false},
      {"a light touch with the switch off", 0.1f, 0.4f, true},
      {"a full press throughout", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    if (c.switchOff) {
      RunScript(ed, "tap Btn_PenColor\nframe\ntap Btn_Pressure\nframe\nkey esc\n");
      EXPECT_FALSE(ed.painter().penView().pressureOn());
    }
    WideStroke(ed, c.from, c.to);
    ASSERT_EQ(ed.page().elements.size(), 1u);
    EXPECT_TRUE(ed.page().elements[0]->GetComponent<engine::PolylineRenderer>()->widths().empty());
    EXPECT_TRUE(LayerPixels(ed) == full);
  }
}

TEST(Pressure, AScriptGivesAPressureInItsRangeOnly) {
  const char* bad[] = {"down 0 10 10 0",          "down 0 10 10 1.5", "move 0 10 10 -0.5",
                       "move 0 10 10 hard",       "down 0 10 10 1 1", "drag 0 1 1 9 9 3 0.5 2",
                       "drag 0 1 1 9 9 3 0.5 1 1"};
  for (const char* line : bad) {
    Editor ed;
    std::ostringstream err;
    EXPECT_EQ(ed.driver->RunScript(line, err), 2) << line;
    EXPECT_NE(err.str().find("script line 1"), std::string::npos) << err.str();
  }
  // A pressure given with a press and a move reaches the finger.
  Editor ed;
  RunScript(ed, "down 0 60 120 0.25\nframe\nmove 0 70 120 0.5\nframe\n");
  EXPECT_FLOAT_EQ(ed.engine->input().GetTouch(0).pressure, 0.5f);
}

TEST(Pressure, TheSwitchShowsItsStateAndIsKeptInThePreferences) {
  testing::TempDir dir;
  const std::string prefs = (dir.path() / "preferences").string();
  // An editor as the program makes one, with its preferences in a file.
  auto start = [&](engine::EngineConfig& cfg, std::unique_ptr<engine::Engine>& engine,
                   EditorScene& scene, std::unique_ptr<engine::HeadlessDriver>& driver) {
    cfg.screenWidth = kW;
    cfg.screenHeight = kH;
    cfg.preferencesPath = prefs;
    engine = std::make_unique<engine::Engine>(cfg);
    AnswerFirstStart(*engine);
    scene = BuildEditorScene(*engine, dir.path().string());
    driver = std::make_unique<engine::HeadlessDriver>(*engine);
    driver->Frame();
  };
  {
    engine::EngineConfig cfg;
    std::unique_ptr<engine::Engine> engine;
    EditorScene scene;
    std::unique_ptr<engine::HeadlessDriver> driver;
    start(cfg, engine, scene, driver);
    EXPECT_TRUE(scene.painter->penView().pressureOn());  // on at the first start
    std::ostringstream err;
    ASSERT_EQ(driver->RunScript("tap Btn_PenColor\nframe\n", err), 0) << err.str();
    auto* label = engine->scene().Find("Text_Pressure")->GetComponent<engine::Text>();
    EXPECT_EQ(label->text(), "Pressure: on");
    ASSERT_EQ(driver->RunScript("tap Btn_Pressure\nframe\n", err), 0) << err.str();
    EXPECT_FALSE(scene.painter->penView().pressureOn());
    EXPECT_EQ(label->text(), "Pressure: off");
  }
  engine::EngineConfig cfg;
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;
  start(cfg, engine, scene, driver);
  EXPECT_FALSE(scene.painter->penView().pressureOn());
}

}  // namespace
}  // namespace pomelu
