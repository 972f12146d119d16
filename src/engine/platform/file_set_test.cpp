// Tests of replacing a set of files together: a stop at every step of a commit, then the
// recovery a later open runs, gives all old or all new files and no leftovers; records that
// cannot be trusted rename nothing; leftover removal takes only our own dead temporaries.
#include "engine/platform/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FileSetTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCommitStopForTesting(-1); }

  std::map<std::string, Bytes> Contents() const {
    std::map<std::string, Bytes> out;
    for (auto& e : fs::directory_iterator(dir_)) {
      Bytes b;
      ReadWholeFile(e.path(), b);
      out[e.path().filename().string()] = b;
    }
    return out;
  }

  std::vector<StagedFile> Stage(const std::vector<std::string>& names, uint8_t fill) {
    std::vector<StagedFile> staged;
    for (size_t i = 0; i < names.size(); ++i) {
      StagedFile s;
      EXPECT_FALSE(StageFile(dir_ / names[i], Bytes(10 + i, fill), s));
      staged.push_back(s);
    }
    return staged;
  }

  testing::TempDir tmp_{"pomelu_fileset_"};
  fs::path dir_ = tmp_.path();
};

const std::vector<std::string> kNames = {"l1.png_0", "l1.png_1", "l1.png_2", "l1.png_3",
                                         "p1.png_0"};

TEST_F(FileSetTest, AStopAtAnyStepRecoversToAllOldOrAllNew) {
  const int n = int(kNames.size());
  for (int stop = -1; stop <= 2 + n; ++stop) {
    SCOPED_TRACE("stop after step " + std::to_string(stop));
    for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    for (size_t i = 0; i < kNames.size(); ++i)
      ASSERT_FALSE(WriteFileAtomic(dir_ / kNames[i], Bytes(10 + i, 'o')));
    const auto staged = Stage(kNames, 'n');
    SetCommitStopForTesting(stop);
    const auto ec = CommitFileSet(dir_, staged);
    SetCommitStopForTesting(-1);
    EXPECT_EQ(bool(ec), stop >= 0);

    // What a later run does when it opens the folder.
    bool completed = false;
    ASSERT_FALSE(RecoverFileSet(dir_, &completed));
    EXPECT_EQ(completed, stop >= 2);
    RemoveLeftoverTemporaries(dir_);

    const auto files = Contents();
    ASSERT_EQ(files.size(), kNames.size()) << "leftovers or a missing file";
    // Once the record is in place the set is as good as replaced.
    const uint8_t expect = stop == -1 || stop >= 2 ? 'n' : 'o';
    for (size_t i = 0; i < kNames.size(); ++i)
      EXPECT_EQ(files.at(kNames[i]), Bytes(10 + i, expect)) << kNames[i];
  }
}

TEST_F(FileSetTest, ACommitAfterAStoppedOneCompletesItFirst) {
  for (auto& name : kNames) ASSERT_FALSE(WriteFileAtomic(dir_ / name, Bytes{'o'}));
  SetCommitStopForTesting(3);  // the record is in place, one file renamed
  ASSERT_TRUE(CommitFileSet(dir_, Stage(kNames, 'a')));
  SetCommitStopForTesting(-1);
  // A later set that touches only one of the files: the first set still arrives whole.
  ASSERT_FALSE(CommitFileSet(dir_, Stage({"p1.png_0"}, 'b')));
  RemoveLeftoverTemporaries(dir_);
  const auto files = Contents();
  ASSERT_EQ(files.size(), kNames.size());
  for (size_t i = 0; i + 1 < kNames.size(); ++i) EXPECT_EQ(files.at(kNames[i]), Bytes(10 + i, 'a'));
  EXPECT_EQ(files.at("p1.png_0"), Bytes(10, 'b'));
}

TEST_F(FileSetTest, RecordsThatCannotBeTrustedRenameNothing) {
  ASSERT_FALSE(WriteFileAtomic(dir_ / "keep", Bytes{'k'}));
  ASSERT_FALSE(WriteFileAtomic(dir_ / "l1.png_0", Bytes{'o'}));
  // A real record of a stopped commit, to be spoilt in several ways.
  SetCommitStopForTesting(2);
  ASSERT_TRUE(CommitFileSet(dir_, Stage({"l1.png_0"}, 'n')));
  SetCommitStopForTesting(-1);
  Bytes record;
  ASSERT_FALSE(ReadWholeFile(dir_ / kCommitRecordName, record));
  auto flip = record;
  flip[flip.size() / 2] ^= 0x20;
  // A forged record that would rename an ordinary file of the folder over another.
  auto forge = [&](std::string temp, std::string target) {
    Bytes b = {'P', 'S', 'E', 'T', 1, 0, 0, 0, 1, 0, 0, 0};
    b.push_back(uint8_t(temp.size()));
    b.insert(b.end(), temp.begin(), temp.end());
    b.push_back(uint8_t(target.size()));
    b.insert(b.end(), target.begin(), target.end());
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(h >> (8 * i)));
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"damaged", flip},
      {"cut short", Bytes(record.begin(), record.begin() + record.size() / 2)},
      {"not our temporary", forge("keep", "l1.png_0")},
      {"leaves the folder", forge("../x.tmp-1-1", "../x")},
      {"empty", {}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::ofstream(dir_ / kCommitRecordName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    bool completed = true;
    ASSERT_FALSE(RecoverFileSet(dir_, &completed));
    EXPECT_FALSE(completed);
    EXPECT_FALSE(fs::exists(dir_ / kCommitRecordName));
    Bytes b;
    ReadWholeFile(dir_ / "keep", b);
    EXPECT_EQ(b, Bytes{'k'});
    ReadWholeFile(dir_ / "l1.png_0", b);
    EXPECT_EQ(b, Bytes{'o'});
  }
}

TEST_F(FileSetTest, LeftoversAreOnlyOurOwnTemporariesOfProcessesThatAreGone) {
  // A process id that does not run: past the largest id the kernel hands out.
  const std::string dead = "4194305";
  const std::string mine = std::to_string(::getpid());
  const std::set<std::string> gone = {"l1.png_0.tmp-" + dead + "-3",
                                      "projectInfo.data.tmp-" + mine + "-12",
                                      std::string(kCommitRecordName) + ".tmp-" + dead + "-0"};
  const std::set<std::string> stay = {
      "l1.png_0",
      "notes.tmp-",
      "x.tmp-12",
      "x.tmp-1-2-3",
      "x.tmp-a-1",
      ".tmp-" + dead + "-1",  // no target name
      "y.tmp-1-4",            // process 1 runs
  };
  for (auto& n : gone) std::ofstream(dir_ / n) << "x";
  for (auto& n : stay) std::ofstream(dir_ / n) << "x";
  fs::create_directory(dir_ / ("sub.tmp-" + dead + "-1"));
  ::mkfifo((dir_ / ("fifo.tmp-" + dead + "-1")).c_str(), 0644);
  EXPECT_EQ(RemoveLeftoverTemporaries(dir_), gone.size());
  for (auto& n : gone) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (auto& n : stay) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir_ / ("sub.tmp-" + dead + "-1")));

  std::string target;
  long pid = 0;
  ASSERT_TRUE(IsTemporaryName(TemporaryNameFor("p-3.png_1"), &target, &pid));
  EXPECT_EQ(target, "p-3.png_1");
  EXPECT_EQ(pid, long(::getpid()));
}

// What this process is still writing is never a leftover, and neither is what a record that
// could not be completed still needs; a commit whose temporary someone removed says so instead
// of leaving its target old.
TEST_F(FileSetTest, TemporariesInUseAreNoLeftovers) {
  auto staged = Stage({"l1.png_0", "l1.png_1"}, 'n');
  EXPECT_EQ(RemoveLeftoverTemporaries(dir_), 0u);
  for (const auto& s : staged) EXPECT_TRUE(fs::exists(s.temp));
  ASSERT_FALSE(CommitFileSet(dir_, staged));
  EXPECT_EQ(Contents().size(), 2u);

  SetCommitStopForTesting(2);  // record in place, nothing renamed: as after a crash
  staged = Stage({"l1.png_0", "l1.png_1"}, 'm');
  ASSERT_TRUE(CommitFileSet(dir_, staged));
  SetCommitStopForTesting(-1);
  EXPECT_EQ(RemoveLeftoverTemporaries(dir_), 0u) << "the record still needs them";
  ASSERT_FALSE(RecoverFileSet(dir_));
  EXPECT_EQ(Contents().at("l1.png_1"), Bytes(11, 'm'));

  staged = Stage({"l1.png_0", "l1.png_1"}, 'x');
  fs::remove(staged[1].temp);
  EXPECT_TRUE(CommitFileSet(dir_, staged));
  ASSERT_FALSE(RecoverFileSet(dir_));
  RemoveLeftoverTemporaries(dir_);
  EXPECT_EQ(Contents().size(), 2u);
  EXPECT_EQ(Contents().at("l1.png_1"), Bytes(11, 'm'));
}

}  // namespace
}  // namespace engine
