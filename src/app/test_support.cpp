/*
 * Builds a complete headless editor and gives tests ways to draw into it and read it back. The
 * constructor makes the engine, the scene and the driver in that order, then runs one frame. The
 * other functions work on that scene's current page, layer targets and tip; adding a stroke runs
 * no frame itself.
 */
#include "app/test_support.h"

#include <gtest/gtest.h>

#include "model/localization.h"
#include "ui/ui_manager.h"

namespace pomelu::testing {

Editor::Editor(int width, int height, std::string deviceModel, std::string systemLanguage,
               bool firstStart) {
  engine::EngineConfig cfg;
  cfg.screenWidth = width;
  cfg.screenHeight = height;
  cfg.deviceModel = std::move(deviceModel);
  cfg.systemLanguage = std::move(systemLanguage);
  engine = std::make_unique<engine::Engine>(cfg);
  // Must precede the first frame, whose start-up sequence would otherwise find the question
  // unanswered.
  if (!firstStart) AnswerFirstStart(*engine);
  scene = BuildEditorScene(*engine, root.path().string());
  driver = std::make_unique<engine::HeadlessDriver>(*engine);
  driver->Frame();  // the first frame runs the start-up sequence
}

engine::Color32 Editor::LayerPixel(int layer, int x, int y) {
  return Inside(painter()).ctx.cameraList.at(2 * layer)->targetTexture()->GetPixel(x, y);
}

int Editor::CountInked(int layer, int minAlpha) {
  auto px = Inside(painter()).ctx.cameraList.at(2 * layer)->targetTexture()->ReadPixels();
  int n = 0;
  // The comparison is strict: at 0 a pixel with alpha 1 counts, at 255 none can.
  for (auto& c : px) n += c.a > minAlpha;
  return n;
}

engine::ObjectRef AddStroke(Editor& ed, engine::Vec2 a, engine::Vec2 b, engine::Color color,
                            float width, int layer) {
  Painter& p = ed.painter();
  PageObj& page = *Inside(p).ctx.currentPage;
  if (layer < 0) layer = page.currLayerId;
  engine::SceneObject* o = p.scene().Instantiate("line", page.layers[size_t(layer)].object());
  auto* lr = o->GetComponent<engine::PolylineRenderer>();
  // Only the end points go through the camera; the width is already in world units.
  lr->SetPositions({Inside(p).ctx.canvasCamera->ScreenToWorldPoint({a.x, a.y, 1}),
                    Inside(p).ctx.canvasCamera->ScreenToWorldPoint({b.x, b.y, 1})});
  lr->set_startWidth(width);
  lr->set_endWidth(width);
  lr->set_startColor(color);
  lr->set_endColor(color);
  // With the counter at 7, this stroke gets 7 and the next element 8.
  lr->set_sortingOrder(page.sortingOrder++);
  page.AddElements(o->ref(), layer);
  return o->ref();
}

::testing::AssertionResult TipReads(Editor& ed, const std::string& text) {
  engine::Text* tip = ed.scene.ui ? ed.scene.ui->Text_tip : nullptr;
  if (!tip || !tip->gameObject().activeSelf()) return ::testing::AssertionFailure() << "no tip";
  // Applied to both texts, so "a b" matches "a\nb" and also "ab".
  auto squeezed = [](std::string t) {
    std::erase_if(t, [](char c) { return c == '\n' || c == ' '; });
    return t;
  };
  if (squeezed(tip->text()) == squeezed(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the tip reads '" << tip->text() << "'";
}

std::string TableText(Editor& ed, const std::string& key) {
  std::optional<std::string> text = LocalizationManager::GetInstance(*ed.engine).GetValue(key);
  // A missing key fails the test without stopping it, hence the empty fallback below.
  EXPECT_TRUE(text.has_value()) << "no text for '" << key << "'";
  return text.value_or("");
}

}  // namespace pomelu::testing
