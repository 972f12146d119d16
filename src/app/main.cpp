// pomelu: the editor in a window, or headless under a script, or the built-in demo.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/demo.h"
#include "app/export_command.h"
#include "app/options.h"
#include "app/scene_setup.h"
#include "engine/frontend/frame_times.h"
#include "engine/frontend/headless.h"
#include "engine/frontend/sdl_window.h"
#include "engine/platform/process_memory.h"
#include "format/project_files.h"
#include "ui/version_label.h"

namespace {

// The program's resources: those of an installed tree beside the program (bin/ ->
// share/pomelu/), wherever the tree was put; else the folder the build was made from.
std::string AssetDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = (exe.parent_path() / POMELU_INSTALLED_ASSETS).lexically_normal();
    if (fs::is_directory(installed / "lang", ec)) return installed.string();
  }
  return POMELU_ASSET_DIR;
}

std::string DefaultPrefsPath() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/pomelu/preferences";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::string(h) + "/.config/pomelu/preferences";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  engine::LimitHeapPools();
  if (argc >= 2 && std::string(argv[1]) == "export")
    return pomelu::ExportMain(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                              std::cerr);
  std::string error;
  auto opts = pomelu::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!opts) {
    std::fprintf(stderr, "pomelu: %s\n\n%s", error.c_str(), pomelu::UsageText());
    return 2;
  }
  if (opts->help) {
    std::fputs(pomelu::UsageText(), stdout);
    return 0;
  }
  if (opts->version) {
    std::printf("pomelu %s\n", pomelu::kAppVersion);
    return 0;
  }
  namespace fs = std::filesystem;
  bool headless = opts->headless || !opts->demoDir.empty();

  std::string scriptText, scriptDir;
  if (!opts->demoDir.empty()) {
    scriptText = pomelu::DemoScript(opts->screenWidth, opts->screenHeight);
    scriptDir = opts->demoDir;
    std::error_code ec;
    fs::create_directories(scriptDir, ec);
    if (opts->root.empty()) opts->root = (fs::path(scriptDir) / "demo-storage").string();
  } else if (opts->headless) {
    std::ifstream in(opts->script, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "pomelu: cannot read script '%s'\n", opts->script.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    scriptText = ss.str();
  }

  engine::EngineConfig cfg;
  cfg.screenWidth = opts->screenWidth;
  cfg.screenHeight = opts->screenHeight;
  cfg.deviceModel = opts->deviceModel;
  cfg.assetDir = AssetDir();
  cfg.systemLanguage =
      !opts->language.empty() ? opts->language : engine::DeviceInfo::LanguageFromEnvironment();
  cfg.preferencesPath =
      !opts->prefsPath.empty() ? opts->prefsPath : (headless ? std::string() : DefaultPrefsPath());
  std::string root = opts->root.empty() ? pomelu::GameInfo::DefaultStoreRoot() : opts->root;

  // Opened before anything runs, so that a path that cannot be written stops the run at once.
  std::ofstream frameTimesFile;
  std::optional<engine::FrameTimes> frameTimes;
  if (!opts->frameTimesPath.empty()) {
    frameTimesFile.open(opts->frameTimesPath, std::ios::trunc);
    if (!frameTimesFile) {
      std::fprintf(stderr, "pomelu: cannot write frame times to '%s'\n",
                   opts->frameTimesPath.c_str());
      return 2;
    }
    frameTimes.emplace(frameTimesFile);
  }
  // Lines are written as the frames go and flushed at the end; a disk that filled up meanwhile
  // is reported then.
  auto finishFrameTimes = [&](int rc) {
    if (!frameTimes) return rc;
    frameTimesFile.flush();
    if (frameTimesFile) return rc;
    std::fprintf(stderr, "pomelu: writing frame times to '%s' failed\n",
                 opts->frameTimesPath.c_str());
    return rc != 0 ? rc : 1;
  };

  engine::Engine engine(cfg);
  // A scripted run starts with the first-start question answered (only in memory), so that no
  // question covers the screen, unless the script is about the first start.
  if (headless && !opts->firstStart) pomelu::AnswerFirstStart(engine);
  pomelu::EditorScene scene = pomelu::BuildEditorScene(engine, root);
  // Page turns never wait for the storage device: stored pages are written meanwhile.
  scene.painter->SetWritePagesInBackground(true);
  // A script's projects are named after its engine time, not after when it ran.
  if (headless)
    scene.painter->SetProjectFolderClock(
        [&engine] { return pomelu::DateTimeAfterMillennium(engine.clock().time()); });

  if (!headless) {
    engine::WindowOptions w;
    w.frameTimes = frameTimes ? &*frameTimes : nullptr;
    return finishFrameTimes(engine::RunWindow(engine, w));
  }
  engine::HeadlessDriver driver(engine);
  driver.SetFrameTimes(frameTimes ? &*frameTimes : nullptr);
  int rc = driver.RunScript(scriptText, std::cerr, scriptDir);
  if (rc == 0) rc = driver.EndRun(std::cerr);
  if (rc == 0 && !opts->demoDir.empty())
    std::printf("pomelu: demo written to %s\n", (fs::path(scriptDir) / "demo.png").c_str());
  return finishFrameTimes(rc);
}
