// The sound of a play; see play_sound.h. Any thread (read only).
#include "playback/play_sound.h"

#include <algorithm>
#include <cstring>

namespace pomelu::playback {

namespace {
constexpr int kCh = engine::AudioOutput::kChannels;
}

int64_t SoundFrameAt(const SoundTimeline& t, int64_t playFrame) {
  const int64_t fpp = std::max<int64_t>(1, t.framesPerPage);
  const int64_t n = std::max<int64_t>(1, t.pageCount);
  const int64_t page = ((t.firstPage + playFrame / fpp) % n + n) % n;
  return (page - t.offsetPages) * fpp + playFrame % fpp;
}

void PlaySoundSource::Fill(int16_t* out, int64_t first, int frames) const {
  std::memset(out, 0, size_t(std::max(frames, 0)) * kCh * sizeof(int16_t));
  if (!samples_ || frames <= 0 || first < 0) return;
  const int64_t have = int64_t(samples_->size()) / kCh;
  const int64_t fpp = std::max<int64_t>(1, timeline_.framesPerPage);
  // Page by page: within a page the sound runs on without a jump.
  for (int done = 0; done < frames;) {
    const int64_t f = first + done;
    const int run = int(std::min<int64_t>(frames - done, fpp - f % fpp));
    const int64_t from = SoundFrameAt(timeline_, f);
    // The part of [from, from + run) that lies inside the sound.
    const int64_t lo = std::max<int64_t>(from, 0), hi = std::min<int64_t>(from + run, have);
    if (lo < hi)
      std::memcpy(out + (done + (lo - from)) * kCh, samples_->data() + lo * kCh,
                  size_t(hi - lo) * kCh * sizeof(int16_t));
    done += run;
  }
}

}  // namespace pomelu::playback
