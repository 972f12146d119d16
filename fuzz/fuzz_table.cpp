// The page table reader on any bytes: never a crash or a hang; every name it gives is a plain file
// name, and a table it reads whole, written again, reads back the same.
#include <cstdlib>

#include "format/project_files.h"
#include "format/project_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto read = pomelu::ReadProjectTable({data, size});
  for (const auto& page : read.table.pages) {
    if (!pomelu::IsPlainFileName(page.picName)) std::abort();
    for (const auto& name : page.layerPicNames)
      if (!pomelu::IsPlainFileName(name)) std::abort();
  }
  // A name from the footer passes the name check.
  if (!read.table.name.empty() &&
      pomelu::CheckProjectName(read.table.name) != pomelu::NameProblem::kNone)
    std::abort();
  if (!read.ok()) return 0;
  const auto again = pomelu::ReadProjectTable(pomelu::WriteProjectTable(read.table));
  if (!again.ok() || !(again.table == read.table)) std::abort();
  return 0;
}
