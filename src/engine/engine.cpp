// The frame loop. Main thread only.
#include "engine/engine.h"

#include <filesystem>

#include "engine/platform/file_access.h"
#include "engine/render/surface_pool.h"

namespace engine {

Engine::Engine(const EngineConfig& c) : asset_dir_(c.assetDir), prefs_(c.preferencesPath) {
  device_.screenWidth = c.screenWidth;
  device_.screenHeight = c.screenHeight;
  device_.deviceModel = c.deviceModel;
  device_.systemLanguage = c.systemLanguage;
  scheduler_ = std::make_unique<Scheduler>(clock_);
  scene_ = std::make_unique<Scene>();
  scene_->set_engine(this);
  render_ = std::make_unique<RenderSystem>(*scene_);
  ui_ = std::make_unique<UISystem>(*scene_, c.screenWidth, c.screenHeight);
}

Engine::~Engine() {
  // The device's thread stops before anything a sound it plays may reach goes; whatever stops a
  // play while the scene goes finds a device that plays nothing.
  audio_ = std::make_unique<NullAudioOutput>();
  // Behaviours stop their routines while the scheduler still exists.
  scene_.reset();
  scheduler_.reset();
}

std::string Engine::ResourcePath(const std::string& path) const {
  namespace fs = std::filesystem;
  fs::path base = fs::path(asset_dir_) / path;
  for (const char* ext : {"", ".txt", ".png"}) {
    fs::path p = base;
    p += ext;
    if (fs::is_regular_file(p)) return p.string();
  }
  return {};
}

void Engine::Step(double dt) {
  // Whatever the frame does to files shows in a test's watch of the main thread.
  FrameScope frame;
  clock_.Advance(float(dt));
  audio_->Advance(dt);
  render_->ResetStats();  // the statistics are of one frame, cameras rendered on demand included
  input_.BeginFrame();
  ui_->ProcessPointers(input_);

  // Behaviours added during this loop first run in the next frame.
  std::vector<ObjectRef> refs;
  std::vector<Behaviour*> list = scene_->behaviours();
  refs.reserve(list.size());
  for (Behaviour* b : list) refs.push_back(b->gameObject().ref());
  auto alive = [&](size_t i) {
    SceneObject* o = refs[i].get();
    return o && !o->destroyed() && list[i]->isActiveAndEnabled();
  };
  for (size_t i = 0; i < list.size(); ++i)
    if (alive(i) && !list[i]->started()) list[i]->RunStart();
  for (size_t i = 0; i < list.size(); ++i)
    if (alive(i)) list[i]->Update();
  scheduler_->TickRoutines();
  for (size_t i = 0; i < list.size(); ++i)
    if (alive(i)) list[i]->LateUpdate();

  render_->ProcessChanges();
  render_->RenderCameras();
  ui_->Compose();
  scheduler_->TickEndOfFrame();
  scene_->FlushDestroyed();
  surface_pool::FrameEnded(input_.touchCount() > 0 || input_.mouseScrollDelta() != 0);
}

}  // namespace engine
