// SDL's audio device as the engine's sound output: 48 kHz, stereo, signed 16-bit, pulled by SDL's
// callback on SDL's audio thread. The device is opened for the first play that has a sound, never
// at start-up, on a thread of its own from Prepare() on (a sound server may take a while to
// answer, and no frame waits for it). Its clock is the frames the callback has handed over, less
// the device's buffer, moved on between callbacks by the time since the last one, so that it does
// not jump a whole buffer at a time.
//
// Threads: the AudioOutput calls on the main thread; the opening on its own thread, joined before
// anything reads what it set; the callback on SDL's audio thread. The
// source is swapped under SDL's device lock, which the callback runs inside; the clock's figures
// are atomics. SDL's audio thread is no background work of ours: only windows play through it,
// and windows never settle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/audio/audio_output.h"

namespace engine {

class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void Prepare() override;
  bool prepared() const override;
  bool Open() override;
  void Play(std::shared_ptr<const AudioSource> source) override;
  void Stop() override;
  int64_t HeardFrames() const override;
  bool playing() const override { return playing_; }

 private:
  // Opens the device: on the opening thread, or on the main thread without Prepare.
  void OpenDevice();
  static void Callback(void* self, uint8_t* stream, int len);
  void Pull(int16_t* out, int frames);

  enum class Tried { kNo, kOpened, kFailed };
  Tried tried_ = Tried::kNo;
  std::thread opening_;
  std::atomic<bool> opened_{false};  // the opening thread has finished
  uint32_t device_ = 0;
  int bufferFrames_ = 0;  // the device's buffer: frames handed over but not yet heard
  bool playing_ = false;
  // Touched by the callback under SDL's device lock.
  std::shared_ptr<const AudioSource> source_;
  int64_t fed_ = 0;
  // The clock: frames handed over before the last callback, and when it ran (performance
  // counter); written by the callback, read by the main thread.
  std::atomic<int64_t> fedAtCallback_{0};
  std::atomic<uint64_t> callbackAt_{0};
};

}  // namespace engine
