// Headless runs of the program are deterministic: one script — a bucket fill, a second page, a
// save, a play, an export — run twice, once on an idle machine and once while the test keeps
// every core busy, gives byte-identical screenshots (one every few frames, through the whole
// run) and byte-identical project files. Without the driver's wait for the background work the
// loaded run shows a fill, a save, a play picture or an export a few frames later.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Screenshots into `dir` every `every` frames for `frames` frames.
std::string Shots(const fs::path& dir, int& n, int frames, int every) {
  std::ostringstream s;
  for (int f = 0; f < frames; f += every)
    s << "frame " << every << "\nscreenshot " << (dir / (std::to_string(++n) + ".png")).string()
      << "\n";
  return s.str();
}

std::string Script(const fs::path& shots) {
  int n = 0;
  auto Shots = [&](int& n, int frames, int every) { return ::Shots(shots, n, frames, every); };
  std::ostringstream s;
  // A closed outline filled by the bucket: the fill lands in the frame after the tap.
  s << "call OnBtnDrawCircleClick\n"
       "drag 0 30 100 150 260 6\n"
       "call OnBtnPaintBucketClick\n"
       "down 0 90 180\n"
    << Shots(n, 2, 1)  //
    << "up 0\n"
    << Shots(n, 2, 1)
    // A line on a second page: the first page is written in the background.
    << "call OnBtnInsertClick\n"
    << Shots(n, 3, 1)
    << "call OnBtnDrawStraightLineClick\n"
       "drag 0 20 50 160 300 5\n"
    // Saving: its tip, the page writes, the table and the list.
    << "call OnBtnSaveClick\n"
    << Shots(n, 500, 3)
    // A play: the decode workers fill their queue, the timer takes a picture every 0.1 s.
    << "call OnBtnPlayClick\n"
    << Shots(n, 400, 3) << "call OnBtnPlayClick\n"
    << Shots(n, 100, 3)
    // The export: its tip, the encoding thread with the decode workers, the file.
    << "call OnBtnExportClick\n"
    << Shots(n, 700, 3);
  return s.str();
}

// Every file under `dir` by its path relative to it, with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[fs::relative(e.path(), dir).string()] = bytes.str();
  }
  return out;
}

// Runs the script in `dir` (the storage root dir/root); the exit
// status, with the program's messages in `err`.
int RunProgram(const fs::path& dir, std::string& err) {
  const std::string cmd = std::string("'") + POMELU_BINARY +
                          "' --headless --screen 180x360 --root '" + (dir / "root").string() +
                          "' --script '" + (dir / "run.script").string() + "' 2>'" +
                          (dir / "err.txt").string() + "' >/dev/null";
  const int status = std::system(cmd.c_str());
  std::ifstream in(dir / "err.txt");
  std::ostringstream text;
  text << in.rdbuf();
  err = text.str();
  fs::remove(dir / "err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A busy thread on every core while it lives.
class Load {
 public:
  Load() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST(Determinism, AScriptGivesTheSameScreensAndFilesOnAnIdleAndOnABusyMachine) {
  // Both runs work in the same folder, one after the other (the screens show the places of the
  // files they write), and what each left is moved aside.
  engine::testing::TempDir work, idle, busy;
  std::string err;
  for (const fs::path& kept : {idle.path(), busy.path()}) {
    fs::create_directory(work.path() / "shots");
    std::ofstream(work.path() / "run.script") << Script(work.path() / "shots");
    {
      std::optional<Load> load;
      if (kept == busy.path()) load.emplace();
      ASSERT_EQ(RunProgram(work.path(), err), 0) << err;
    }
    fs::remove(work.path() / "run.script");
    for (const char* part : {"shots", "root"}) fs::rename(work.path() / part, kept / part);
  }
  const auto a = Files(idle.path()), b = Files(busy.path());
  // The run did what it is about: a saved table, a list, an exported GIF, a play that showed
  // its pages in turn.
  auto has = [&](const std::string& suffix) {
    for (const auto& [name, bytes] : a)
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return false;
  };
  EXPECT_TRUE(has("/projectInfo.data"));
  EXPECT_TRUE(has("saveFileList.save"));
  EXPECT_TRUE(has(".gif"));
  ASSERT_GT(a.size(), 500u);

  std::vector<std::string> differing;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != bytes) differing.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) differing.push_back(name + " (only in the busy run)");
  std::string list;
  for (size_t i = 0; i < differing.size() && i < 20; ++i) list += " " + differing[i];
  EXPECT_TRUE(differing.empty()) << differing.size() << " files differ:" << list;
}

}  // namespace
