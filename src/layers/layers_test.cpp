// The layers panel through the real frame loop: hiding, choosing and the opacity of a layer, the
// rows reached by path as a script reaches them, and the highlight of the chosen row.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/test_support.h"
#include "format/picture_bytes.h"
#include "layers/layer_item.h"
#include "ui/widget_factory.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

constexpr int kW = 120, kH = 240;

engine::Color32 ScreenAt(Editor& ed, int x, int y) {
  return ed.driver->ScreenPixels()[size_t(y) * kW + x];
}
bool Tap(Editor& ed, const std::string& path) {
  std::string why;
  bool ok = ed.driver->Tap(path, &why);
  EXPECT_TRUE(ok) << path << ": " << why;
  return ok;
}
void Save(Editor& ed) {
  ed.painter().OnBtnSaveClick();
  for (int i = 0; i < 2000 && (ed.state() == State::save || !Inside(ed).io.save_firstIn); ++i)
    ed.driver->Frame();
  ASSERT_EQ(ed.state(), State::stop);
}
// Inked pixels of a stored layer picture (its four quarter files).
int StoredInk(Editor& ed, const std::string& picName) {
  const fs::path dir = ed.root.path() / Inside(ed).ctx.projectFileName;
  std::vector<engine::Color32> px(size_t(kW) * kH);
  auto bytes = RawBytesOf(std::span(px));
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(ReadQuarterFile(dir, picName, bytes, k)) << k;
  int n = 0;
  for (auto& c : px) n += c.a > 0;
  return n;
}

TEST(LayersPanel, AHiddenChosenLayerIsDrawnOnUnseenAndSaved) {
  Editor ed;
  ASSERT_TRUE(Tap(ed, "Btn_Layer"));
  ASSERT_TRUE(ed.engine->scene().Find("Win_Layer"));
  ASSERT_TRUE(Tap(ed, "Win_Layer/LayerItem_1/Btn_Eye"));
  ASSERT_TRUE(Tap(ed, "Win_Layer/LayerItem_1/Btn_Body"));
  EXPECT_EQ(Inside(ed).ctx.currentLayerId, 1);
  EXPECT_EQ(ed.page().currLayerId, 1);
  // The chosen row shows in the accent colour, the other in ink.
  auto rowText = [&](int id) {
    return ed.engine->scene()
        .Find("LayerItem_" + std::to_string(id))
        ->GetComponent<layers::LayerItem>()
        ->text_Body->color();
  };
  ed.driver->Frame();
  EXPECT_EQ(rowText(1).ToColor32(), style::kAccent.ToColor32());
  EXPECT_EQ(rowText(0).ToColor32(), style::kInk.ToColor32());

  ed.driver->Drag(0, {20, 170}, {100, 170}, 8);
  EXPECT_GT(ed.CountInked(1), 0);
  EXPECT_EQ(ed.CountInked(0), 0);
  EXPECT_EQ(ScreenAt(ed, 60, 170), (engine::Color32{255, 255, 255, 255})) << "hidden";
  // The eye again shows the layer, stroke and all.
  ASSERT_TRUE(Tap(ed, "Win_Layer/LayerItem_1/Btn_Eye"));
  EXPECT_LT(ScreenAt(ed, 60, 170).r, 80) << "shown again";
  ASSERT_TRUE(Tap(ed, "Win_Layer/LayerItem_1/Btn_Eye"));  // hidden once more for the save
  Save(ed);
  EXPECT_GT(StoredInk(ed, ed.page().layers[1].picName), 0);
  EXPECT_EQ(StoredInk(ed, ed.page().layers[0].picName), 0);
  EXPECT_EQ(ScreenAt(ed, 60, 170), (engine::Color32{255, 255, 255, 255})) << "still hidden";
}

TEST(LayersPanel, TheChosenLayerHoldsOnEveryPageMadeCurrent) {
  Editor ed;
  ed.driver->Call("ChangeCurrentLayer", {1});
  ed.painter().OnBtnInsertClick();
  ed.driver->Frame(3);
  ASSERT_EQ(Inside(ed).ctx.cur_p, 1);
  EXPECT_EQ(ed.page().currLayerId, 1);
  ed.driver->Drag(0, {20, 170}, {100, 170}, 8);
  EXPECT_GT(ed.CountInked(1), 0);
  EXPECT_EQ(ed.CountInked(0), 0);
  ed.painter().OnBtnPreviousClick();
  ed.driver->Frame(3);
  EXPECT_EQ(ed.page().currLayerId, 1);
}

TEST(LayersPanel, OpacityAppliesToTheLayerOnEveryPage) {
  Editor ed;
  ASSERT_TRUE(Tap(ed, "Btn_Layer"));
  auto* slider = ed.engine->scene()
                     .Find("LayerItem_0")
                     ->GetComponent<layers::LayerItem>()
                     ->slider;
  slider->set_value(0.5f);  // as a drag of the slider sets it
  ASSERT_TRUE(Tap(ed, "Win_Layer/Btn_Close"));
  EXPECT_FALSE(ed.engine->scene().Find("Win_Layer"));
  auto half = [](uint8_t v) { return v > 110 && v < 170; };
  ed.driver->Drag(0, {20, 170}, {100, 170}, 8);
  EXPECT_TRUE(half(ScreenAt(ed, 60, 170).r)) << int(ScreenAt(ed, 60, 170).r);
  ed.painter().OnBtnInsertClick();
  ed.driver->Frame(3);
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  EXPECT_TRUE(half(ScreenAt(ed, 60, 120).r)) << int(ScreenAt(ed, 60, 120).r);
  EXPECT_FLOAT_EQ(Inside(ed).ctx.rawImageList[0]->material().GetFloat("_A"), 0.5f);
  // The previous page's view of the layer keeps its own look.
  EXPECT_FLOAT_EQ(Inside(ed).ctx.rawImageList[1]->material().GetFloat("_A"), 1.0f);
}

}  // namespace
}  // namespace pomelu

namespace pomelu {
namespace {

TEST(LayersPanel, ScriptsReachARowByPathAndAnAmbiguousStepIsAnError) {
  Editor ed;
  std::ostringstream err;
  EXPECT_EQ(ed.driver->RunScript("tap Btn_Layer\ntap Win_Layer/LayerItem_1/Btn_Eye\n", err), 0)
      << err.str();
  EXPECT_FALSE(Inside(ed).ctx.rawImageList[2]->gameObject().activeSelf());
  EXPECT_TRUE(Inside(ed).ctx.rawImageList[0]->gameObject().activeSelf());
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"frame\ntap Win_Layer/Btn_Eye\n", "script line 2: 'Btn_Eye' under 'Win_Layer' is ambiguous"},
      {"tap Win_Layer/LayerItem_7\n", "script line 1: no interface object named 'LayerItem_7'"},
      {"tap Win_Layer//Btn_Eye\n", "script line 1: empty step"},
  };
  for (const Case& c : cases) {
    std::ostringstream e;
    EXPECT_EQ(ed.driver->RunScript(c.script, e), 2) << c.script;
    EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
  }
  // A closed window's rows are out of reach.
  std::ostringstream e;
  EXPECT_EQ(ed.driver->RunScript("tap Win_Layer/Btn_Close\ntap Win_Layer/LayerItem_0\n", e), 2);
  EXPECT_NE(e.str().find("script line 2: no interface object named 'Win_Layer'"),
            std::string::npos)
      << e.str();
}

}  // namespace
}  // namespace pomelu
