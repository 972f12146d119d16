// What a play hears: the project's sound laid along the pages. Page index p shows at sound
// position (p - offsetPages) pages' worth; a play that begins on page a and runs on from it
// (looping after the last page) hears, at its frame f, the sound frame of page
// (a + f / framesPerPage) mod pageCount, f mod framesPerPage frames into it. A negative sound
// position or one past the sound's end is silence. Plain code: the mapping and the source the
// sound device pulls.
//
// Threads: a PlaySoundSource is made on the main thread and then only read, by the device's
// thread (or the null device on the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_output.h"

namespace pomelu::playback {

// Frames of sound a page lasts at `intervalMs` milliseconds a page (48 per millisecond).
constexpr int64_t FramesPerPage(int intervalMs) {
  return int64_t(intervalMs) * engine::AudioOutput::kRate / 1000;
}

struct SoundTimeline {
  int64_t firstPage = 0;  // the page the play began on (or where a change of speed found it)
  int64_t pageCount = 1;
  int64_t framesPerPage = 1;
  int64_t offsetPages = 0;
};

// The sound frame that frame `playFrame` of the play hears (may lie outside the sound).
int64_t SoundFrameAt(const SoundTimeline& t, int64_t playFrame);

// The sound of a play: interleaved stereo samples (engine::AudioOutput's layout) on a timeline.
class PlaySoundSource : public engine::AudioSource {
 public:
  PlaySoundSource(std::shared_ptr<const std::vector<int16_t>> samples, SoundTimeline timeline)
      : samples_(std::move(samples)), timeline_(timeline) {}
  void Fill(int16_t* out, int64_t first, int frames) const override;

 private:
  std::shared_ptr<const std::vector<int16_t>> samples_;
  SoundTimeline timeline_;
};

}  // namespace pomelu::playback
