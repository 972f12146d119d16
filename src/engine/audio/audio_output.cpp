// The null sound device; see audio_output.h. Main thread only.
#include "engine/audio/audio_output.h"

#include <algorithm>
#include <cmath>

namespace engine {

void NullAudioOutput::Play(std::shared_ptr<const AudioSource> source) {
  source_ = std::move(source);
  consumed_ = 0;
  owed_ = 0;
  kept_.clear();
}

void NullAudioOutput::Stop() {
  source_.reset();
  consumed_ = 0;
  owed_ = 0;
}

int64_t NullAudioOutput::HeardFrames() const {
  return source_ ? std::max<int64_t>(0, consumed_ - latencyFrames) : 0;
}

void NullAudioOutput::Advance(double seconds) {
  if (!source_ || !(seconds > 0) || !std::isfinite(seconds)) return;
  // The fraction of a frame the clock covered is carried to the next frame, so that a long run
  // takes exactly its length's frames (0.01 s is no whole number of frames in binary).
  owed_ += seconds * speed * kRate;
  const int64_t frames = int64_t(std::floor(owed_ + 1e-6));
  if (frames <= 0) return;
  owed_ -= double(frames);
  // In pieces, so that a long frame (a stall in a window) needs no large buffer.
  constexpr int64_t kPiece = 4096;
  for (int64_t done = 0; done < frames;) {
    const int n = int(std::min(kPiece, frames - done));
    scratch_.assign(size_t(n) * kChannels, 0);
    source_->Fill(scratch_.data(), consumed_, n);
    if (keepSamples) kept_.insert(kept_.end(), scratch_.begin(), scratch_.end());
    consumed_ += n;
    done += n;
  }
}

}  // namespace engine
