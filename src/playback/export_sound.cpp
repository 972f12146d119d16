// Reading the sound an export carries; see export_sound.h. The export's thread.
#include "playback/export_sound.h"

#include "model/project_sound.h"

namespace pomelu::playback {

ExportSound LoadExportSound(const std::filesystem::path& folder, const std::string& overridePath) {
  ExportSound s;
  if (overridePath.empty()) {
    // The project's own, read as opening the project reads it.
    SoundFilesRead r = ReadSoundFiles(folder);
    s.present = r.present;
    s.clip = std::move(r.clip);
    s.errorKey = std::move(r.errorKey);
    s.offsetPages = r.info.offsetPages;
    return s;
  }
  s.present = true;
  sound::DecodeResult d = sound::DecodeSoundFile(overridePath);
  if (d.clip)
    s.clip = std::make_shared<const sound::SoundClip>(std::move(*d.clip));
  else
    s.errorKey = d.errorKey;
  return s;
}

}  // namespace pomelu::playback
