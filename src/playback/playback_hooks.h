// What play and export ask of the rest of the editor without knowing it: saving, storing and
// showing pages, and the interstitial advertisement. Painter fills them in with forwards to the
// subsystems that own these. Main thread only.
#pragma once

#include <functional>

#include "engine/time/routine.h"

namespace pomelu::playback {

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
  // Shows the interstitial if it has loaded and was not shown in this run; true when shown.
  std::function<bool()> showInterstitialOnce;
};

}  // namespace pomelu::playback
