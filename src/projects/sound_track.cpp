// The project's sound as the user works it; see sound_track.h. Main thread, and an import's job.
#include "projects/sound_track.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/log.h"
#include "model/localization.h"

namespace pomelu::projects {

namespace {
// Keys of the tips and questions in the text table.
constexpr const char* kTooLargeTip = "soundFileTooLarge";
constexpr const char* kImportedTip = "soundImported";
constexpr const char* kReplaceQuestion = "soundReplaceAsk";
constexpr const char* kRemoveQuestion = "soundRemoveAsk";
constexpr const char* kUnreadTip = "soundOpenFailed";
}  // namespace

void SoundTrack::ImportSound(const std::string& path) {
  if (importing_) return;
  importing_ = true;
  ctx_.host->StartCoroutine(Import(path));
}

engine::Routine SoundTrack::Import(std::string path) {
  ctx_.notices->ShowLoading(true);
  // What the job finds; declared before the job, whose thread is joined before they go.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<const sound::SoundClip> clip;
  std::string refusal;
  engine::BackgroundJob job("importing a sound");
  job.Start([&bytes, &clip, &refusal, path] {
    // The bytes first: a named pipe, a folder or a huge file is refused here, before any
    // decoder opens it.
    auto read = std::make_shared<std::vector<uint8_t>>();
    if (std::error_code ec = engine::ReadWholeFile(path, *read, kMaxFileBytes)) {
      refusal = ec == std::errc::file_too_large ? kTooLargeTip : sound::kSoundUnreadable;
      return;
    }
    sound::DecodeResult d = sound::DecodeSoundFile(path);
    if (!d.clip) {
      refusal = d.errorKey.empty() ? sound::kSoundUnreadable : d.errorKey;
      return;
    }
    clip = std::make_shared<const sound::SoundClip>(std::move(*d.clip));
    bytes = std::move(read);
  });
  co_await engine::WaitUntil{[&job] { return job.done(); }};
  job.Join();
  ctx_.notices->ShowLoading(false);
  importing_ = false;
  if (!clip) {
    const std::string text = TextOf(ctx_.engine(), refusal.c_str());
    engine::Log("sound %s refused: %s", path.c_str(), text.c_str());
    ctx_.notices->ShowTip(text);
    co_return;
  }
  if (!ctx_.sound.has()) {
    Take(std::move(clip), std::move(bytes));
    co_return;
  }
  ctx_.notices->Ask(
      TextOf(ctx_.engine(), kReplaceQuestion), [this, clip, bytes] { Take(clip, bytes); }, nullptr);
}

void SoundTrack::ReadFolderSound(const std::string& folder) {
  if (ctx_.gameInfo) ctx_.host->StartCoroutine(ReadFolder(folder));
}

engine::Routine SoundTrack::ReadFolder(std::string folder) {
  const uint64_t changes = ctx_.sound.changes;
  SoundFilesRead read;  // declared before the job, whose thread is joined before it goes
  engine::BackgroundJob job("reading the project's sound");
  job.Start([&read, at = std::filesystem::path(ctx_.gameInfo->storeRootFile) / folder] {
    read = ReadSoundFiles(at);
  });
  co_await engine::WaitUntil{[&job] { return job.done(); }};
  job.Join();
  if (ctx_.projectFileName != folder || ctx_.sound.changes != changes) co_return;
  if (read.present && !read.clip) ctx_.notices->ShowTip(TextOf(ctx_.engine(), kUnreadTip));
  if (!read.clip) co_return;
  ctx_.sound.clip = std::move(read.clip);
  ctx_.sound.info = read.info;
  ++ctx_.sound.changes;
}

void SoundTrack::Take(std::shared_ptr<const sound::SoundClip> clip,
                      std::shared_ptr<const std::vector<uint8_t>> bytes) {
  // A new sound starts with the page where it begins and its volume as they were: the user
  // replaces a take, not its place.
  ctx_.sound.clip = std::move(clip);
  ctx_.sound.unsavedTrack = std::move(bytes);
  Changed();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", ctx_.sound.clip->seconds());
  ctx_.notices->ShowTip(WithValue(TextOf(ctx_.engine(), kImportedTip), "seconds", seconds));
}

void SoundTrack::RemoveSound() {
  if (!ctx_.sound.has()) return;
  ctx_.notices->Ask(
      TextOf(ctx_.engine(), kRemoveQuestion),
      [this] {
        ctx_.sound.clip.reset();
        ctx_.sound.unsavedTrack.reset();
        ctx_.sound.info = {};
        Changed();
      },
      nullptr);
}

void SoundTrack::MuteSound(bool muted) {
  if (!ctx_.sound.has() || ctx_.sound.info.muted == muted) return;
  ctx_.sound.info.muted = muted;
  Changed();
}

void SoundTrack::SetSoundOffset(int pages) {
  pages = std::clamp(pages, -kMaxOffsetPages, kMaxOffsetPages);
  if (!ctx_.sound.has() || ctx_.sound.info.offsetPages == pages) return;
  ctx_.sound.info.offsetPages = pages;
  Changed();
}

void SoundTrack::Changed() {
  ctx_.sound.unsaved = true;
  ++ctx_.sound.changes;
}

}  // namespace pomelu::projects
