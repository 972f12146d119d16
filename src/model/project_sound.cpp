// The project's sound files; see project_sound.h. Any thread but the main one inside a frame.
#include "model/project_sound.h"

#include <system_error>

#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"

namespace pomelu {

namespace {
// sound.info is a few lines; anything larger is not a file this editor wrote.
constexpr size_t kMaxInfoBytes = 4096;
}  // namespace

// Copies the settings and shares the track bytes by pointer. It doesn't look at `unsaved`, so the
// caller must: a sound.track that failed to decode leaves `clip` null, which gives remove = true
// here.
SoundFilesToWrite SoundFilesOf(const ProjectSound& s) {
  SoundFilesToWrite w;
  w.remove = !s.has();
  w.track = s.unsavedTrack;
  w.info = s.info;
  return w;
}

bool WriteSoundFiles(const std::filesystem::path& folder, const SoundFilesToWrite& w) {
  namespace fs = std::filesystem;
  const fs::path track = folder / sound::kTrackFileName, info = folder / sound::kInfoFileName;
  std::error_code ec;
  // A file that is already gone counts as removed, since fs::remove sets no error for it. The
  // track goes first: if the second removal fails, the leftover sound.info alone means no sound.
  if (w.remove) {
    engine::NoteFileAccess(engine::FileOp::kRemove, track);
    fs::remove(track, ec);
    if (ec) return false;
    fs::remove(info, ec);
    return !ec;
  }
  // WriteFileAtomic gives a true value on failure. With a null track only the settings are
  // rewritten; if the track fails, sound.info keeps its old content.
  if (w.track && engine::WriteFileAtomic(track, *w.track)) return false;
  const std::string text = sound::FormatSoundInfo(w.info);
  return !engine::WriteFileAtomic(
      info, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

SoundFilesRead ReadSoundFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  SoundFilesRead r;
  const fs::path track = folder / sound::kTrackFileName;
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, track);
  // Unlike fs::status, this doesn't follow a link, so a link fails the regular-file test below.
  const fs::file_status st = fs::symlink_status(track, ec);
  if (ec || !fs::exists(st)) return r;
  r.present = true;
  if (!fs::is_regular_file(st)) {
    r.errorKey = sound::kSoundUnreadable;
    return r;
  }
  sound::DecodeResult d = sound::DecodeSoundFile(track.string());
  if (d.clip)
    r.clip = std::make_shared<const sound::SoundClip>(std::move(*d.clip));
  else
    r.errorKey = d.errorKey;
  std::vector<uint8_t> bytes;
  // Read even when decoding failed. An unreadable file keeps the defaults silently; only one that
  // doesn't parse is logged.
  if (!engine::ReadWholeFile(folder / sound::kInfoFileName, bytes, kMaxInfoBytes)) {
    auto info = sound::ParseSoundInfo(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (info)
      r.info = *info;
    else
      engine::Log("%s: damaged, the sound plays with its default settings",
                  (folder / sound::kInfoFileName).c_str());
  }
  return r;
}

}  // namespace pomelu
