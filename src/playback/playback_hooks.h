// What play and export ask of the rest of the editor without knowing it: saving, storing and
// showing pages, the project's sound, and the interstitial advertisement. Painter fills them in
// with forwards to the subsystems that own these. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/time/routine.h"

namespace pomelu::playback {

// The project's sound as a play hears it: interleaved stereo samples at 48 kHz and where it
// begins, in pages. No samples: the project has no sound, or it is muted.
struct PlaySound {
  std::shared_ptr<const std::vector<int16_t>> samples;
  int offsetPages = 0;
};

struct PlaybackHooks {
  // The save button: the tool state becomes save and the project is saved.
  std::function<void()> save;
  // Puts page i away into storage (a changed page is written first).
  std::function<void(int)> movePageToHardware;
  // A page write is under way (the export reads the pictures once they are in their files).
  std::function<bool()> pageWrites;
  // Page stores that have failed so far, so that a wait for a stored page can tell a failure.
  std::function<int()> pageStoreFailures;
  // Writes the pages kept in memory after failed writes (frame by frame); `*written` is false
  // when a page of the open project could still not be written.
  std::function<engine::Routine(bool* written)> writeKeptPages;
  // Loads the current page and the one before it and shows them.
  std::function<void()> showPage;
  // The sound the play is to hear (asked when the play's first picture shows).
  std::function<PlaySound()> sound;
  // Shows the interstitial if it has loaded and was not shown in this run; true when shown.
  std::function<bool()> showInterstitialOnce;
};

}  // namespace pomelu::playback
