#include "app/test_support.h"

namespace pomelu::testing {

Editor::Editor(int width, int height, std::string deviceModel, std::string systemLanguage,
               bool firstStart) {
  engine::EngineConfig cfg;
  cfg.screenWidth = width;
  cfg.screenHeight = height;
  cfg.deviceModel = std::move(deviceModel);
  cfg.systemLanguage = std::move(systemLanguage);
  engine = std::make_unique<engine::Engine>(cfg);
  if (!firstStart) AnswerFirstStart(*engine);
  scene = BuildEditorScene(*engine, root.path().string());
  driver = std::make_unique<engine::HeadlessDriver>(*engine);
  driver->Frame();  // the first frame runs the start-up sequence
}

engine::Color32 Editor::LayerPixel(int layer, int x, int y) {
  return painter().ctx.cameraList.at(2 * layer)->targetTexture()->GetPixel(x, y);
}

int Editor::CountInked(int layer, int minAlpha) {
  auto px = painter().ctx.cameraList.at(2 * layer)->targetTexture()->ReadPixels();
  int n = 0;
  for (auto& c : px) n += c.a > minAlpha;
  return n;
}

}  // namespace pomelu::testing
