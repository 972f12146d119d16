// The import folder: what of it can be brought in, and as what. The storage root's "import"
// folder is where the user puts files to import (made on demand); each entry is a kind (a
// picture laid on the current layer, or pages made after the current one), told by its name (a
// folder: when it holds numbered PNGs). Plain code; any thread (the editor lists the folder on a
// thread of its own).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pomelu::importing {

// What an entry is brought in as. A sound track is a kind of its own when it comes.
enum class ImportKind { kPicture, kPages, kSound };

struct ImportEntry {
  std::string name;  // a plain file name inside the folder
  ImportKind kind;
};

// The folder's name under the storage root.
inline constexpr const char* kImportFolderName = "import";

// What the entry at `path` is imported as; nothing for what cannot be imported.
std::optional<ImportKind> ImportKindOf(const std::filesystem::path& path, bool isFolder);

// The importable entries of `folder` (made when missing), in the order of their names: regular
// files and folders only, never a link (it could lead out of the folder). Empty with `ec` set
// when the folder cannot be made or listed.
std::vector<ImportEntry> ListImportFolder(const std::filesystem::path& folder, std::error_code& ec);

}  // namespace pomelu::importing
