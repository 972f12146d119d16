// The open project's sound: the decoded clip a play hears and the waveform strip draws, its
// settings (offset in pages, muted), and what the project's folder does not hold yet. In the
// folder the sound is FOLDER/sound.track (the imported file's bytes, unchanged) and
// FOLDER/sound.info (the settings); a folder without sound.track has no sound, and the readers
// of the pages never look at either file.
//
// Threads: ProjectSound lives in the editor context (main thread). ReadSoundFiles and
// WriteSoundFiles read and write files: any thread but the main one inside a frame (a save's or
// an opening's own thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound.h"

namespace pomelu {

struct ProjectSound {
  // Null: the project has no sound.
  std::shared_ptr<const sound::SoundClip> clip;
  sound::SoundTrackInfo info;
  // The imported file's bytes, held until a save has put them into the folder.
  std::shared_ptr<const std::vector<uint8_t>> unsavedTrack;
  // The folder's sound files differ from this (an import, a removal, new settings): the next
  // save writes them. A save leaves the folder's sound files alone otherwise, also a sound.track
  // that did not decode when the project was opened.
  bool unsaved = false;
  // Moves with every change (import, removal, settings, another project), for the views.
  uint64_t changes = 0;

  bool has() const { return clip != nullptr; }
  // A project of its own: no sound, nothing to save.
  void Clear() {
    clip.reset();
    info = {};
    unsavedTrack.reset();
    unsaved = false;
    ++changes;
  }
};

// The settings a save writes, taken from ProjectSound on the main thread.
struct SoundFilesToWrite {
  bool remove = false;                                // the sound was removed: both files go
  std::shared_ptr<const std::vector<uint8_t>> track;  // null: sound.track stays as it is
  sound::SoundTrackInfo info;
};
SoundFilesToWrite SoundFilesOf(const ProjectSound& s);

// Writes the sound files into `folder` (each replaced whole and crash-safe). False when a file
// could not be written or removed.
bool WriteSoundFiles(const std::filesystem::path& folder, const SoundFilesToWrite& w);

// What a project folder holds of a sound.
struct SoundFilesRead {
  bool present = false;                          // there is a sound.track
  std::shared_ptr<const sound::SoundClip> clip;  // null: none, or it did not decode
  std::string errorKey;                          // why a present sound.track did not decode
  sound::SoundTrackInfo info;                    // defaults when sound.info is missing or damaged
};
// Reads and decodes the sound of `folder`. Only a regular file is taken as the sound: a link
// there would read a file outside the project.
SoundFilesRead ReadSoundFiles(const std::filesystem::path& folder);

}  // namespace pomelu
