// The sound output the engine plays through: a source of interleaved 16-bit stereo samples at
// 48 kHz that the device pulls, and the device's clock (the frames the listener has heard), so
// that whatever must keep pace with the sound can follow that clock instead of the frame clock.
// The window front end puts SDL's audio device in place; everything else (headless runs, tests, a
// window whose device would not open) has NullAudioOutput, which consumes the samples by the
// frame clock: a headless run is the same on every machine and needs no sound card.
//
// Threads: Prepare, prepared, Open, Play, Stop, HeardFrames and playing on the main thread (a
// real device may open on a thread of its own after Prepare). A source's Fill runs on
// the device's thread (SDL's audio thread), or for the null device on the main thread inside
// Engine::Step; a source is therefore immutable once it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes `frames` frames (kChannels samples each) of the play, from frame `first` of it on
  // (frame 0 is the first the device took). Called with no lock of the caller's held; it must
  // not wait for anything.
  virtual void Fill(int16_t* out, int64_t first, int frames) const = 0;
};

class AudioOutput {
 public:
  static constexpr int kRate = 48000, kChannels = 2;

  virtual ~AudioOutput() = default;
  // Begins to make the device ready beside the frames (a real device may take a while to
  // open); Open() then answers at once once prepared() says so.
  virtual void Prepare() {}
  virtual bool prepared() const { return true; }
  // Makes the device ready to play (at the first play, not at start-up: a program that plays no
  // sound holds no device). False when there is none: nothing will be heard, and whoever follows
  // the clock times itself. Later calls answer the same without trying again.
  virtual bool Open() = 0;
  // Plays `source` from its frame 0 on, in place of whatever played.
  virtual void Play(std::shared_ptr<const AudioSource> source) = 0;
  // Silence; the clock goes back to 0.
  virtual void Stop() = 0;
  // Frames of the current play that the listener has heard: those the device has taken less
  // what it still holds (its latency), never below 0. 0 when nothing plays.
  virtual int64_t HeardFrames() const = 0;
  virtual bool playing() const = 0;
  // The frame clock moved on by `seconds` (Engine::Step, before the frame's work): the null
  // device consumes by it; a real device has its own clock and ignores it.
  virtual void Advance(double seconds) { (void)seconds; }
};

// The device of headless runs and tests: takes exactly the frames the frame clock covers, each
// frame before the frame's work, and lets tests hear what it took.
class NullAudioOutput : public AudioOutput {
 public:
  bool Open() override { return opens; }
  void Play(std::shared_ptr<const AudioSource> source) override;
  void Stop() override;
  int64_t HeardFrames() const override;
  bool playing() const override { return source_ != nullptr; }
  void Advance(double seconds) override;

  // What a test may set: whether Open succeeds (a window without a device), how fast the
  // device's own crystal runs against the frame clock (1: exactly; a real card is a little off),
  // the frames it holds before they are heard, and whether to keep the samples it took.
  bool opens = true;
  double speed = 1;
  int64_t latencyFrames = 0;
  bool keepSamples = false;
  // The samples taken since the last Play while keepSamples is set (interleaved).
  const std::vector<int16_t>& kept() const { return kept_; }
  // Frames taken since the last Play.
  int64_t consumed() const { return consumed_; }

 private:
  std::shared_ptr<const AudioSource> source_;
  int64_t consumed_ = 0;
  double owed_ = 0;  // frames the clock has covered but not yet taken (less than one)
  std::vector<int16_t> kept_;
  std::vector<int16_t> scratch_;
};

}  // namespace engine
