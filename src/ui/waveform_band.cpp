// The waveform band's peaks and pictures; see waveform_band.h. Main thread and the job's thread.
#include "ui/waveform_band.h"

#include <algorithm>
#include <cmath>

#include "playback/play_sound.h"

namespace pomelu {

void WaveformPeaks::Follow(std::shared_ptr<const sound::SoundClip> clip, const Key& key) {
  if (running_ && job_.done()) {
    job_.Join();
    running_ = false;
    peaks_ = std::move(*out_);
    ready_ = runningKey_;
    ++version_;
  }
  if (running_ || key == ready_) return;
  if (!clip || key.pages <= 0 || key.bins <= 0) {
    peaks_.clear();
    ready_ = key;
    ++version_;
    return;
  }
  running_ = true;
  runningKey_ = key;
  out_ = std::make_shared<std::vector<float>>();
  job_.Start([out = out_, clip = std::move(clip), key] {
    const int64_t fpp = playback::FramesPerPage(std::max(key.intervalMs, 1));
    const int64_t from = -int64_t(key.offsetPages) * fpp;
    *out = sound::WaveformPeaks(*clip, from, from + int64_t(key.pages) * fpp, key.pages * key.bins);
  });
}

const float* WaveformPeaks::Page(int page) const {
  if (page < 0 || page >= ready_.pages || ready_.bins <= 0) return nullptr;
  const size_t at = size_t(page) * size_t(ready_.bins);
  return at + size_t(ready_.bins) <= peaks_.size() ? peaks_.data() + at : nullptr;
}

void DrawWaveform(engine::Texture& t, const float* peaks, int bins, engine::Color32 ink) {
  std::vector<engine::Color32>& px = t.pixels();
  std::fill(px.begin(), px.end(), engine::Color32{0, 0, 0, 0});
  const int w = t.width(), h = t.height();
  if (peaks && bins > 0 && w > 0 && h > 0) {
    // The band is mirrored about its middle row (two rows when the height is even); silence
    // keeps the middle, so that a quiet stretch still shows where the sound runs.
    const float mid = (h - 1) / 2.0f;
    for (int x = 0; x < w; ++x) {
      const float p = std::clamp(peaks[size_t(x) * size_t(bins) / size_t(w)], 0.f, 1.f);
      const int half = int(p * float(h) / 2);
      const int y0 = std::max(0, int(std::floor(mid)) - half);
      const int y1 = std::min(h - 1, int(std::ceil(mid)) + half);
      for (int y = y0; y <= y1; ++y) px[size_t(y) * size_t(w) + size_t(x)] = ink;
    }
  }
  t.Apply();
}

}  // namespace pomelu
