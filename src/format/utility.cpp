// Folder clean-up without following links. Main thread.
#include "format/utility.h"

#include <vector>

#include "engine/platform/file_access.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {

// The entries of `dir` split into subfolders (real folders only) and everything else (files,
// links of any kind, special files), read before anything is removed.
std::error_code ListEntries(const fs::path& dir, std::vector<fs::path>& folders,
                            std::vector<fs::path>& others) {
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, dir);
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // symlink_status: a link to a folder is a link here, never the folder it points to.
    fs::file_status st = it->symlink_status(ec);
    if (ec) return ec;
    (st.type() == fs::file_type::directory ? folders : others).push_back(it->path());
  }
  return ec;
}

std::error_code RemoveOne(const fs::path& p) {
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kRemove, p);
  fs::remove(p, ec);  // a link goes itself, its target stays
  return ec;
}

// Removes the (already emptied of files) folder tree under `dir`, deepest folders first; `dir`
// itself stays.
std::error_code RemoveSubfolders(const fs::path& dir) {
  std::vector<fs::path> folders, others;
  if (std::error_code ec = ListEntries(dir, folders, others)) return ec;
  for (const fs::path& f : folders) {
    if (std::error_code ec = RemoveSubfolders(f)) return ec;
    if (std::error_code ec = RemoveOne(f)) return ec;
  }
  return {};
}

}  // namespace

std::error_code Utility::CleanFolder(const fs::path& sPath) {
  std::vector<fs::path> folders, others;
  if (std::error_code ec = ListEntries(sPath, folders, others)) return ec;
  for (const fs::path& o : others)
    if (std::error_code ec = RemoveOne(o)) return ec;
  for (const fs::path& f : folders)
    if (std::error_code ec = CleanFolder(f)) return ec;
  return {};
}

std::error_code Utility::DeleteFolder(const fs::path& sPath) {
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, sPath);
  fs::file_status st = fs::symlink_status(sPath, ec);
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return ec;
  if (st.type() != fs::file_type::directory) return RemoveOne(sPath);

  std::vector<fs::path> folders, others;
  if ((ec = ListEntries(sPath, folders, others))) return ec;
  for (const fs::path& o : others)
    if ((ec = RemoveOne(o))) return ec;
  for (const fs::path& f : folders)
    if ((ec = CleanFolder(f))) return ec;
  for (const fs::path& f : folders) {
    if ((ec = RemoveSubfolders(f))) return ec;
    if ((ec = RemoveOne(f))) return ec;
  }
  return RemoveOne(sPath);
}

}  // namespace pomelu
