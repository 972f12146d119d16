// The loudness of the project's sound page by page, for the waveform band under the page strip:
// `bins` peaks (0 … 1) for every page, page p covering the sound the play hears while it shows
// (its position (p - offset) pages at the play's interval). The peaks of a whole project are
// worked out on a thread of their own whenever the sound, its offset, the page count or the
// play's speed change; the frames only pick the result up, and draw a page's band into a small
// kept picture when a slot of the strip comes to show another page.
//
// Threads: main thread; the computation on the thread of its job, which owns nothing but a copy
// of what it reads (the clip is shared and never changed).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/background_job.h"
#include "engine/render/texture.h"
#include "sound/sound.h"

namespace pomelu {

class WaveformPeaks {
 public:
  // What the peaks are of.
  struct Key {
    const sound::SoundClip* clip = nullptr;  // null: no sound, no peaks
    int pages = 0, intervalMs = 0, offsetPages = 0, bins = 0;
    bool operator==(const Key&) const = default;
  };

  ~WaveformPeaks() { job_.Join(); }

  // Once a frame: takes up a finished computation and starts one for `key` when the peaks at
  // hand or under way are of something else (one at a time; the latest key wins).
  void Follow(std::shared_ptr<const sound::SoundClip> clip, const Key& key);
  // The `bins` peaks of page `page`, or null while there are none for it.
  const float* Page(int page) const;
  int bins() const { return ready_.bins; }
  // Moves whenever other peaks are taken up.
  uint64_t version() const { return version_; }
  bool computing() const { return running_; }

 private:
  engine::BackgroundJob job_{"waveform peaks"};
  bool running_ = false;
  Key runningKey_, ready_;
  std::shared_ptr<std::vector<float>> out_;
  std::vector<float> peaks_;
  uint64_t version_ = 0;
};

// Draws `bins` peaks into `t` (its whole width, mirrored about the middle row) in `ink`, the rest
// clear; `peaks` null clears it.
void DrawWaveform(engine::Texture& t, const float* peaks, int bins, engine::Color32 ink);

}  // namespace pomelu
