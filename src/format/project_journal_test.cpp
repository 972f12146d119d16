// The journal of the open project: written and read back whole; anything damaged or naming a
// path outside its folder reads as no journal.
#include "format/project_journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"

namespace pomelu {
namespace {

ProjectJournal Sample() {
  ProjectJournal j;
  j.pid = 4711;
  j.folder = "File202473957";
  j.entry = MakeCurrentFileInfo(j.folder);
  j.table = {2, {{"p1.png", {"l1.png", "l2.png"}}, {"p2.png", {"l3.png", "l4.png"}}}, "Jump"};
  j.saved = true;
  return j;
}

TEST(ProjectJournalFile, ReadsBackWholeAndRefusesDamage) {
  const std::vector<uint8_t> bytes = WriteProjectJournal(Sample());
  ASSERT_EQ(ReadProjectJournal(bytes), Sample());
  for (size_t n : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(ReadProjectJournal(std::span(bytes).first(n))) << "cut at " << n;
  for (const char* folder : {"..", "a/b", ""}) {
    ProjectJournal j = Sample();
    j.folder = folder;
    EXPECT_FALSE(ReadProjectJournal(WriteProjectJournal(j))) << folder;
  }
}

TEST(ProjectJournalFile, FindsTheJournalsOfTheRootThatNameTheirOwnFolder) {
  engine::testing::TempDir root;
  const ProjectJournal j = Sample();
  ASSERT_FALSE(engine::WriteFileAtomic(JournalPath(root.path(), j.folder), WriteProjectJournal(j)));
  // Renamed by hand, a journal would bring its pages back into another folder.
  ASSERT_FALSE(engine::WriteFileAtomic(root.path() / "Other.journal", WriteProjectJournal(j)));
  std::ofstream(root.path() / "Broken.journal") << "not a journal";
  std::ofstream(root.path() / (j.folder + kJournalAsideSuffix)) << "set aside";
  const auto found = FindJournals(root.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], j);
}

}  // namespace
}  // namespace pomelu
