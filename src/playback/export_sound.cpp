// Reading the sound an export carries; see export_sound.h. The export's thread.
#include "playback/export_sound.h"

#include <system_error>
#include <vector>

#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"

namespace pomelu::playback {

namespace {
// sound.info is a few lines; anything larger is not a file this editor wrote.
constexpr size_t kMaxInfoBytes = 4096;
}  // namespace

ExportSound LoadExportSound(const std::filesystem::path& folder, const std::string& overridePath) {
  namespace fs = std::filesystem;
  ExportSound s;
  std::error_code ec;
  std::string path = overridePath;
  if (path.empty()) {
    const fs::path track = folder / sound::kTrackFileName;
    const fs::file_status st = fs::symlink_status(track, ec);
    if (ec || !fs::exists(st)) return s;
    s.present = true;
    if (!fs::is_regular_file(st)) {
      s.errorKey = sound::kSoundUnreadable;
      return s;
    }
    path = track.string();
    std::vector<uint8_t> bytes;
    if (!engine::ReadWholeFile(folder / sound::kInfoFileName, bytes, kMaxInfoBytes)) {
      if (auto info = sound::ParseSoundInfo(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        s.offsetPages = info->offsetPages;
      else
        engine::Log("%s: damaged, the sound begins at the first page",
                    (folder / sound::kInfoFileName).c_str());
    }
  }
  s.present = true;
  sound::DecodeResult d = sound::DecodeSoundFile(path);
  if (d.clip)
    s.clip = std::move(d.clip);
  else
    s.errorKey = d.errorKey;
  return s;
}

}  // namespace pomelu::playback
