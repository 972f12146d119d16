// Folder clean-up for project deletion: Utility.DeleteFolder removes a folder with everything in
// it, Utility.CleanFolder removes the files of a folder tree and keeps its folders. Neither ever
// follows a symbolic link: a link met on the way is removed as a link, so nothing outside the
// folder handed in is touched. Callers decide which folder may go (a project folder is checked to
// be a plain name directly under the storage root before it gets here).
//
// Threads: main thread (deleting a project); no shared state.
#pragma once

#include <filesystem>
#include <system_error>

namespace pomelu {

class Utility {
 public:
  // Deletes every file directly in `sPath`, then for every subfolder its files (CleanFolder) and
  // the subfolders themselves, deepest first, and finally `sPath`. A `sPath` that does not exist
  // is success; one that is a link or a file is removed itself. The first error stops the work and
  // is returned; what was already deleted stays deleted.
  static std::error_code DeleteFolder(const std::filesystem::path& sPath);

  // Deletes every file (and link) in `sPath` and in all its subfolders; the folders stay.
  static std::error_code CleanFolder(const std::filesystem::path& sPath);
};

}  // namespace pomelu
