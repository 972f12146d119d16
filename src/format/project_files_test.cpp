// Tests of project folder naming, per-file access, the plain-name check and safe deletion, all
// in a fresh temporary storage root.
#include "format/project_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/testing/temp_dir.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives each test its own root two levels below a temporary directory, so that base_ can hold
// things outside the root and a test can check they stay untouched.
class ProjectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = tmp_.path();
    root_ = base_ / "vastor" / "pomelu";  // not created: InitSaveFolder makes it
  }
  engine::testing::TempDir tmp_{"pomelu_files_"};
  fs::path base_, root_;
};

// A fixed clock whose fields are all single digits after the year, so padding would show: the name
// must be File202473957, not File20240703090507.
LocalDateTime July3() {
  return {2024, 7, 3, 9, 5, 7};
}

TEST(PlainFileNameTest, Table) {
  struct Case {
    std::string_view name;
    bool plain;
  };
  // The accepted rows show that a leading dot, a single inner dot and non-ASCII letters are fine.
  // The last row needs its explicit length, or the view would end at "a" and be plain.
  const Case cases[] = {
      {"File202473957", true},
      {"p-11830.png_0", true},
      {"项目", true},
      {".nomedia", true},
      {"a.b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a..b", false},
      {"../x", false},
      {"a/b", false},
      {"/abs", false},
      {"a\\b", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

// The root is never touched, as ProjectFileName only reads the clock. In the second case the zero
// second still adds its digit: 23, 59, 0 ends in "23590".
TEST(SaveFolderTest, NameFromInjectedDateTime) {
  EXPECT_EQ(SaveFolder("/unused", July3).ProjectFileName(), "File202473957");
  EXPECT_EQ(SaveFolder("/unused", [] { return LocalDateTime{2025, 12, 31, 23, 59, 0}; })
                .ProjectFileName(),
            "File2025123123590");
}

TEST_F(ProjectFilesTest, InitSaveFolderMakesRootFolderAndMarker) {
  const SaveFolder folder(root_, July3);
  std::string name = "old";
  // An error code tests false on success, so ASSERT_FALSE means the call worked.
  ASSERT_FALSE(folder.InitSaveFolder(name));
  EXPECT_EQ(name, "File202473957");
  EXPECT_TRUE(fs::is_regular_file(root_ / name / kNoMediaFileName));
  EXPECT_EQ(fs::file_size(root_ / name / kNoMediaFileName), 0u);
}

// A folder holds the bare name and a plain file holds "_2", so the first free candidate is "_3".
TEST_F(ProjectFilesTest, InitSaveFolderNeverTakesOverAnExistingName) {
  const SaveFolder folder(root_, July3);
  fs::create_directories(root_ / "File202473957");
  std::ofstream(root_ / "File202473957" / "projectInfo.data") << "someone else's";
  std::ofstream(root_ / "File202473957_2") << "an early-release project file";

  std::string name;
  ASSERT_FALSE(folder.InitSaveFolder(name));
  EXPECT_EQ(name, "File202473957_3");
  EXPECT_TRUE(fs::exists(root_ / name / kNoMediaFileName));
  // The other project is untouched.
  EXPECT_FALSE(fs::exists(root_ / "File202473957" / kNoMediaFileName));

  // Starts within the same second on several threads each get their own folder.
  std::vector<std::string> names(6);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the vector is sized beforehand, so no reference
  // moves while they run. With three names taken, the six threads compete for "_4" to "_9".
  for (auto& n : names) threads.emplace_back([&] { ASSERT_FALSE(folder.InitSaveFolder(n)); });
  for (auto& t : threads) t.join();
  // std::unique only drops equal neighbours, so the names are sorted first; getting end() back
  // means no two were equal.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// The parent folder is made so that a regular file can be put where the root belongs. Creating the
// root then fails, before any candidate is tried.
TEST_F(ProjectFilesTest, InitSaveFolderFailureLeavesNameUnchanged) {
  fs::create_directories(base_ / "vastor");
  std::ofstream(root_) << "a file where the root should be";
  std::string name = "keep";
  EXPECT_TRUE(SaveFolder(root_, July3).InitSaveFolder(name));
  EXPECT_EQ(name, "keep");
}

TEST_F(ProjectFilesTest, SaveAndLoadProjectFiles) {
  // The load finds no file and returns nothing, but its folder is made on the way, as the next
  // line checks.
  EXPECT_FALSE(LoadFile(root_, "File1", "projectInfo.data"));
  EXPECT_TRUE(fs::is_directory(root_ / "File1"));  // LoadFile makes the folder

  ASSERT_FALSE(SaveBytesToProjectFile(root_, "File2", Bytes{1, 2, 3}, "l1.png_0"));
  // The second save is shorter than the first, so old bytes left behind would show in the
  // comparison with the single byte 4.
  ASSERT_FALSE(SaveBytesToProjectFile(root_, "File2", Bytes{4}, "l1.png_0"));
  EXPECT_EQ(LoadFile(root_, "File2", "l1.png_0"), Bytes{4});

  // Names that would leave the folder are refused and create nothing.
  for (std::string_view bad : {"..", "a/b", "/tmp/x", ""}) {
    EXPECT_EQ(SaveBytesToProjectFile(root_, bad, Bytes{1}, "f"), std::errc::invalid_argument);
    EXPECT_EQ(SaveBytesToProjectFile(root_, "File2", Bytes{1}, bad), std::errc::invalid_argument);
    EXPECT_FALSE(LoadFile(root_, bad, "f"));
    EXPECT_FALSE(LoadFile(root_, "File2", bad));
  }
  // Only File1 from the load and File2 from the saves are there; a refused name that had created
  // something would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);

  // A project "folder" that is a regular file: the write fails and says so.
  std::ofstream(root_ / "File3") << "x";
  // File3 is a file, so no folder can be made at that path and the error reaches the caller.
  EXPECT_TRUE(SaveBytesToProjectFile(root_, "File3", Bytes{1}, "projectInfo.data"));
}

TEST_F(ProjectFilesTest, DeleteProjectFolderStaysDirectlyUnderRoot) {
  fs::create_directories(root_ / "File1");
  std::ofstream(root_ / "File1" / "l1.png_0") << "x";
  fs::create_directories(base_ / "outside");
  std::ofstream(base_ / "outside" / "keep") << "x";
  // The link lies in the root but leads to a folder beside it, so following it during deletion
  // would destroy "keep".
  fs::create_directory_symlink(base_ / "outside", root_ / "link");

  for (std::string_view bad : {"..", ".", "a/b", "../outside", "/abs", "", "File1/.."}) {
    EXPECT_EQ(DeleteProjectFolder(root_, bad), std::errc::invalid_argument) << bad;
  }
  // A missing root is no error either, since there is nothing to delete; an empty root is refused.
  EXPECT_EQ(DeleteProjectFolder(base_ / "none", "x"), std::error_code{});
  EXPECT_EQ(DeleteProjectFolder("", "File1"), std::errc::invalid_argument);

  EXPECT_FALSE(DeleteProjectFolder(root_, "File1"));
  EXPECT_FALSE(fs::exists(root_ / "File1"));
  EXPECT_FALSE(DeleteProjectFolder(root_, "File1"));  // already gone: nothing to do
  // A link is removed itself; what it points to stays.
  EXPECT_FALSE(DeleteProjectFolder(root_, "link"));
  // The link itself is examined, because a plain exists would also be false for a link left behind
  // with its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_TRUE(fs::exists(base_ / "outside" / "keep"));
  EXPECT_TRUE(fs::is_directory(root_));
}

}  // namespace
}  // namespace pomelu
