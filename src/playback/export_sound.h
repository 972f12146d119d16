// The sound an MP4 export carries: a project's own (FOLDER/sound.track with the offset of
// FOLDER/sound.info) or a file given in its place, decoded for the export, and where the first
// page falls in it. The GIF export never carries a sound.
//
// Threads: LoadExportSound reads and decodes files: the export's encoding thread, or the
// command line's (no frame runs there), never the main thread inside a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sound/sound.h"

namespace pomelu::playback {

struct ExportSound {
  bool present = false;                  // a sound was asked for (the folder has one, or a file)
  std::shared_ptr<const sound::SoundClip> clip;  // decoded; null when present but refused
  std::string errorKey;                  // the refusal's language-table key
  int offsetPages = 0;                   // the sound begins at this page index
};

// The sound for an export of `folder`: `overridePath` when not empty (from the first page on:
// the project's offset belongs to its own sound), else the folder's own, else none. Only a
// regular file is the folder's sound: a link there would read a file outside the project. A
// missing or damaged sound.info leaves the offset at 0.
ExportSound LoadExportSound(const std::filesystem::path& folder, const std::string& overridePath);

// The sample frame of the sound at page index 0 when a page shows for `intervalMs` and the sound
// begins at page `offsetPages`: negative is that much silence before it.
inline int64_t SoundStartFrame(int offsetPages, int intervalMs) {
  return -int64_t(offsetPages) * intervalMs * sound::kRate / 1000;
}

}  // namespace pomelu::playback
