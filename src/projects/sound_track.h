// The project's sound as the user works it: importing a sound file (read and decoded on a thread
// of its own, refused with its reason, replacing a sound only after a question), removing it
// (after a question), muting it and moving it by whole pages. What it changes is the context's
// ProjectSound; the project's save writes it into the folder (sound.track, sound.info) and
// opening a project reads it back (project_io.cpp).
//
// Replacing or removing a sound is no step of the page history (that history is a page's, the
// sound is the project's): both ask first instead, and until the next save the folder still
// holds the sound as it was.
//
// Threads: main thread; an import's reading and decoding on the thread of its job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/time/routine.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class SoundTrack {
 public:
  // The settings file refuses offsets beyond this many pages.
  static constexpr int kMaxOffsetPages = 1000000;
  // Larger files are refused before they are decoded: the project keeps the file's bytes until
  // the save, beside the decoded sound.
  static constexpr size_t kMaxFileBytes = size_t{512} << 20;

  explicit SoundTrack(EditorContext& ctx) : ctx_(ctx) {}

  // Imports the sound file `path` (off the main thread, under the loading indicator). A file the
  // decoder refuses changes nothing and is told in a tip; a project that has a sound asks first
  // whether to replace it. One import at a time.
  void ImportSound(const std::string& path);
  bool importing() const { return importing_; }
  // Asks whether to remove the sound, and removes it on OK.
  void RemoveSound();
  // The play's sound silent (true) or heard.
  void MuteSound(bool muted);
  // The sound begins at page index `pages` (clamped to ±kMaxOffsetPages).
  void SetSoundOffset(int pages);
  // Reads the sound the open project's folder `folder` holds (off the main thread) and makes it
  // the project's, unless the project or its sound changed meanwhile: for a project whose pages
  // came back some other way than an opening (the journal of a killed run).
  void ReadFolderSound(const std::string& folder);

 private:
  engine::Routine Import(std::string path);
  engine::Routine ReadFolder(std::string folder);
  void Take(std::shared_ptr<const sound::SoundClip> clip,
            std::shared_ptr<const std::vector<uint8_t>> bytes);
  void Changed();

  EditorContext& ctx_;
  bool importing_ = false;
};

}  // namespace pomelu::projects
