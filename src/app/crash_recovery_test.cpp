// The program killed (SIGKILL) while it runs a headless script, after drawing on three pages and
// a pause: the next start offers the work back, and OK brings back every page with its drawing,
// which a save then keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"
#include "format/picture_bytes.h"
#include "format/project_journal.h"
#include "format/project_table.h"
#include "format/save_file_list.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 120, kH = 240;
constexpr int kRows[] = {60, 120, 180};  // the stroke of page i runs along row kRows[i]

// Starts the program on `script` under `root`; its messages go to `log`.
pid_t Start(const fs::path& root, const fs::path& script, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const std::string screen = std::to_string(kW) + "x" + std::to_string(kH);
  const std::string r = root.string(), s = script.string();
  FILE* out = std::fopen(log.c_str(), "w");
  if (out) {
    ::dup2(fileno(out), 1);
    ::dup2(fileno(out), 2);
  }
  ::execl(POMELU_BINARY, POMELU_BINARY, "--headless", "--screen", screen.c_str(), "--root",
          r.c_str(), "--script", s.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The journal's pages, when there is one.
size_t JournaledPages(const fs::path& root, std::string* folder) {
  for (ProjectJournal& j : FindJournals(root)) {
    *folder = j.folder;
    return j.table.pages.size();
  }
  return 0;
}

// Whether picture `name` in `folder` has ink at column 60 of `row`.
bool InkAt(const fs::path& folder, const std::string& name, int row) {
  std::vector<uint8_t> raw(size_t(kW) * kH * 4);
  for (int k = 0; k < 4; ++k)
    if (ReadQuarterFile(folder, name, raw, k)) return false;
  return raw[(size_t(row) * kW + 60) * 4 + 3] > 0;
}

TEST(CrashRecovery, AnEditorKilledAfterDrawingOnThreePagesComesBackWhole) {
  engine::testing::TempDir dir;
  const fs::path root = dir.path() / "root";
  // Three pages drawn, then a pause long enough for the live pages to be stored, and frames
  // that run until the kill.
  std::string draw;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) draw += "tap Btn_Insert\nframe 3\n";
    const std::string y = std::to_string(kRows[i]);
    draw += "drag 0 20 " + y + " 100 " + y + " 8\nframe 2\n";
  }
  Write(dir.path() / "draw.script", draw + "frame 1500\nframe 1000000\n");
  const pid_t child = Start(root, dir.path() / "draw.script", dir.path() / "draw.log");
  ASSERT_GT(child, 0);
  std::string folder;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (JournaledPages(root, &folder) < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int status = 0;
  const bool running = ::waitpid(child, &status, WNOHANG) == 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(running) << "the script ended before the kill: " << Read(dir.path() / "draw.log");
  ASSERT_EQ(JournaledPages(root, &folder), 3u) << Read(dir.path() / "draw.log");
  ASSERT_FALSE(fs::exists(root / kSaveFileListFileName)) << "nothing was saved";

  // The next start asks; OK brings the work back, and a save keeps it.
  Write(dir.path() / "back.script",
        "frame\ntap msg_box_ex(Clone)/Btn_Ok\nframe 3\ncall OnBtnSaveClick\nframe 800\n");
  const pid_t again = Start(root, dir.path() / "back.script", dir.path() / "back.log");
  ASSERT_GT(again, 0);
  ::waitpid(again, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(dir.path() / "back.log");

  const ListReadResult list = ReadSaveFileList(root / kSaveFileListFileName);
  ASSERT_EQ(list.list.fileList.size(), 1u) << Read(dir.path() / "back.log");
  EXPECT_EQ(list.list.fileList[0].fileName, folder);
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(root / folder / kProjectTableFileName, bytes));
  const TableReadResult table = ReadProjectTable(bytes);
  ASSERT_EQ(table.table.pages.size(), 3u);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(InkAt(root / folder, table.table.pages[size_t(i)].picName, kRows[j]), i == j)
          << "page " << i << ", the stroke of page " << j;
  EXPECT_TRUE(FindJournals(root).empty()) << "the save ended the journal";
}

}  // namespace
}  // namespace pomelu
