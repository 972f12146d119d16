// The engine: one scene and the systems that run it, stepped one frame at a time by a front end
// (the window or the headless driver). A frame: the sound device's null clock → input → interface events → behaviours' update →
// routines and invokes → late update → cameras render → the screen is composed → end-of-frame
// routines → destroyed objects are freed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/input/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/render/resources.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/scene.h"
#include "engine/time/clock.h"
#include "engine/time/scheduler.h"
#include "engine/ui/ui_system.h"

namespace engine {

struct EngineConfig {
  int screenWidth = 1080;
  int screenHeight = 2160;
  std::string preferencesPath;  // empty: kept in memory only
  std::string assetDir = POMELU_ASSET_DIR;
  std::string deviceModel = "desktop";
  std::string systemLanguage = "English";
};

class Engine {
 public:
  explicit Engine(const EngineConfig& config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Scene& scene() { return *scene_; }
  Input& input() { return input_; }
  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return *scheduler_; }
  RenderSystem& render() { return *render_; }
  UISystem& ui() { return *ui_; }
  Preferences& preferences() { return prefs_; }
  Resources& resources() { return resources_; }
  // The sound device: the null one until a front end puts a real one in place.
  AudioOutput& audio() { return *audio_; }
  void SetAudioOutput(std::unique_ptr<AudioOutput> audio) {
    if (audio) audio_ = std::move(audio);
  }
  const DeviceInfo& device() const { return device_; }
  const std::string& assetDir() const { return asset_dir_; }
  // A resource file below the asset folder ("lang/English" → <assets>/lang/English.txt or as is).
  std::string ResourcePath(const std::string& path) const;

  int screenWidth() const { return device_.screenWidth; }
  int screenHeight() const { return device_.screenHeight; }

  // Runs one frame of `dt` seconds.
  void Step(double dt);

  // Frames per second the program asks for (-1: as fast as possible).
  int targetFrameRate = -1;
  // The screen must not dim while the program runs (a window may inhibit the screen saver).
  bool neverSleep = false;
  bool quitRequested() const { return quit_; }
  void Quit() { quit_ = true; }
  // A quit the user asked for (the window's close, a quit button or key). The application may
  // take it over: when quitGuard answers false it asks the user first and calls Quit() itself
  // once the user agrees.
  void RequestQuit() {
    if (!quitGuard || quitGuard()) Quit();
  }
  std::function<bool()> quitGuard;
  // Work that must end before the program does (a save under way, files still being written):
  // while it answers true, a request to quit lets the frames go on. Set by the application.
  std::function<bool()> quitMustWait;
  bool MayQuitNow() const { return !quitMustWait || !quitMustWait(); }

 private:
  DeviceInfo device_;
  std::string asset_dir_;
  Preferences prefs_;
  Resources resources_;
  Input input_;
  Clock clock_;
  std::unique_ptr<AudioOutput> audio_ = std::make_unique<NullAudioOutput>();
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<RenderSystem> render_;
  std::unique_ptr<UISystem> ui_;
  bool quit_ = false;
};

}  // namespace engine
