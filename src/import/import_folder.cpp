// The import folder's entries; see import_folder.h. Any thread.
#include "import/import_folder.h"

#include <algorithm>
#include <cctype>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "import/picture_import.h"

namespace pomelu::importing {

namespace fs = std::filesystem;

std::optional<ImportKind> ImportKindOf(const fs::path& path, bool isFolder) {
  if (isFolder) {
    // A folder counts as pages only when NumberedPngs() finds something in it; its name plays no
    // part.
    if (NumberedPngs(path).empty()) return std::nullopt;
    return ImportKind::kPages;
  }
  // The extension keeps its dot and is lowercased, so "Cat.PNG" matches ".png".
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* e : {".png", ".jpg", ".jpeg"})
    if (ext == e) return ImportKind::kPicture;
  // An animated GIF, and the clips the video libraries read.
  for (const char* e : {".gif", ".mp4", ".m4v", ".mov", ".webm", ".mkv", ".avi", ".mpg", ".mpeg",
                        ".ogv", ".flv", ".3gp"})
    if (ext == e) return ImportKind::kPages;
  // A sound becomes the project's sound track.
  for (const char* e : {".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3"})
    if (ext == e) return ImportKind::kSound;
  // No value means the entry cannot be imported, and ListImportFolder() leaves it out.
  return std::nullopt;
}

std::vector<ImportEntry> ListImportFolder(const fs::path& folder, std::error_code& ec) {
  std::vector<ImportEntry> out;
  // The assignment is intended: it hands the error to the caller and tests it at once.
  if ((ec = engine::CreateDirectories(folder))) return out;
  engine::NoteFileAccess(engine::FileOp::kList, folder);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindEc;
    // symlink_status() does not follow links, so links are skipped. The separate kindEc makes a
    // failure here cost one entry instead of ending the loop.
    const fs::file_status st = it->symlink_status(kindEc);
    if (kindEc || !(fs::is_regular_file(st) || fs::is_directory(st))) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // hidden, as file windows leave them
    if (auto kind = ImportKindOf(it->path(), fs::is_directory(st))) out.push_back({name, *kind});
  }
  // An error midway drops the partial list, so a caller never takes it for complete.
  if (ec) return {};
  // Directory order is unspecified. Names compare character by character, so "10.png" comes before
  // "2.png".
  std::sort(out.begin(), out.end(),
            [](const ImportEntry& a, const ImportEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace pomelu::importing
