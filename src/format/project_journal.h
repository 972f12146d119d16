// The journal of the open project: what a save would write now (the page table and the list
// entry), kept beside the project folder as ROOT/FOLDER + kJournalSuffix while the editor runs,
// so that after a kill or a power loss the next start can bring the work back. Plain values and
// functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/project_table.h"
#include "format/save_file_list.h"

namespace pomelu {

inline constexpr char kJournalSuffix[] = ".journal";
// A journal the user set aside is renamed so; it is never offered again and stays on storage.
inline constexpr char kJournalAsideSuffix[] = ".journal-aside";

struct ProjectJournal {
  int64_t pid = 0;     // the process that wrote it (a journal of a running editor is not offered)
  std::string folder;  // the project folder under the storage root
  FileInfo entry;      // the list entry a save would register
  ProjectTable table;  // every page whose pictures are in the folder, the name included
  bool saved = false;  // the folder's own table and the list held this state already
  friend bool operator==(const ProjectJournal&, const ProjectJournal&) = default;
};

std::vector<uint8_t> WriteProjectJournal(const ProjectJournal& journal);
// Nothing for anything but a whole journal whose folder and picture names are plain file names.
std::optional<ProjectJournal> ReadProjectJournal(std::span<const uint8_t> bytes);

// The journal file of the project folder `folder`.
std::filesystem::path JournalPath(const std::filesystem::path& root, const std::string& folder);
// The journals lying in `root` (regular files named FOLDER + kJournalSuffix with a plain
// FOLDER), sorted by name; damaged ones are left out.
std::vector<ProjectJournal> FindJournals(const std::filesystem::path& root);

}  // namespace pomelu
