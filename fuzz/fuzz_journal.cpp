// The journal reader on any bytes: never a crash or a hang; a journal it reads names only plain
// file names, and written again it reads back the same.
#include <cstdlib>

#include "format/project_files.h"
#include "format/project_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto j = pomelu::ReadProjectJournal({data, size});
  if (!j) return 0;
  if (!pomelu::IsPlainFileName(j->folder) || !pomelu::IsPlainFileName(j->entry.fileName))
    std::abort();
  for (const auto& page : j->table.pages)
    if (!pomelu::IsPlainFileName(page.picName)) std::abort();
  if (!j->table.name.empty() &&
      pomelu::CheckProjectName(j->table.name) != pomelu::NameProblem::kNone)
    std::abort();
  const auto again = pomelu::ReadProjectJournal(pomelu::WriteProjectJournal(*j));
  if (!again || !(*again == *j)) std::abort();
  return 0;
}
