// SDL's audio device; see sdl_audio.h. Main thread and SDL's audio thread.
#include "engine/frontend/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/log.h"

namespace engine {

namespace {
// About 10 ms a buffer: short enough that the clock's latency stays small, long enough for a
// busy desktop's scheduler.
constexpr int kBufferFrames = 512;
}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
  if (opening_.joinable()) opening_.join();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (tried_ != Tried::kNo) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Prepare() {
  if (tried_ != Tried::kNo || opening_.joinable()) return;
  opening_ = std::thread([this] {
    OpenDevice();
    opened_.store(true);
  });
}

bool SdlAudioOutput::prepared() const {
  return !opening_.joinable() || opened_.load();
}

bool SdlAudioOutput::Open() {
  if (opening_.joinable()) opening_.join();
  if (tried_ == Tried::kNo) OpenDevice();
  return tried_ == Tried::kOpened;
}

void SdlAudioOutput::OpenDevice() {
  tried_ = Tried::kFailed;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log("no sound: %s", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware takes, so the callback always
  // writes 48 kHz stereo 16-bit.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Log("no sound: %s", SDL_GetError());
    return;
  }
  bufferFrames_ = have.samples > 0 ? int(have.samples) : kBufferFrames;
  tried_ = Tried::kOpened;
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Play(std::shared_ptr<const AudioSource> source) {
  if (!Open()) return;
  std::shared_ptr<const AudioSource> old;
  SDL_LockAudioDevice(device_);
  old = std::exchange(source_, std::move(source));
  fed_ = 0;
  fedAtCallback_.store(0);
  callbackAt_.store(0);
  playing_ = source_ != nullptr;
  SDL_UnlockAudioDevice(device_);
  // `old` goes here, on the main thread, outside the lock.
}

void SdlAudioOutput::Stop() {
  if (tried_ != Tried::kOpened) return;
  Play(nullptr);
}

int64_t SdlAudioOutput::HeardFrames() const {
  if (!playing_) return 0;
  const uint64_t at = callbackAt_.load();
  if (at == 0) return 0;  // the device has taken nothing of this play yet
  const int64_t fed = fedAtCallback_.load();
  // What was handed over before the last callback began to be heard when it ran; it moves on
  // at the device's rate since, up to what the last callback handed over.
  const double since =
      double(SDL_GetPerformanceCounter() - at) / double(SDL_GetPerformanceFrequency());
  const int64_t moved = std::min<int64_t>(int64_t(since * kRate), bufferFrames_);
  return std::max<int64_t>(0, fed - bufferFrames_ + moved);
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int len) {
  const int frames = len / int(sizeof(int16_t) * kChannels);
  static_cast<SdlAudioOutput*>(self)->Pull(reinterpret_cast<int16_t*>(stream), frames);
}

void SdlAudioOutput::Pull(int16_t* out, int frames) {
  std::memset(out, 0, size_t(frames) * kChannels * sizeof(int16_t));
  if (!source_) return;
  fedAtCallback_.store(fed_);
  callbackAt_.store(SDL_GetPerformanceCounter());
  source_->Fill(out, fed_, frames);
  fed_ += frames;
}

}  // namespace engine
