// Painter's interstitial advertisement request: the SDK is initialised and one interstitial is
// loaded when the editor is created; the play shows it later, once per run. Main thread only.
#include "editor/painter.h"

namespace pomelu {

void Painter::InitializeAds() {
  if (!adService) return;
  adService->Initialize(appId);
  RequestInterstitial();
}

void Painter::RequestInterstitial() {
  if (!adService) return;
  // One request per run, with no retry: an advertisement that fails to load is simply never
  // shown.
  interstitial = adService->CreateInterstitial(adUnitId);
  if (interstitial) interstitial->LoadAd();
}

}  // namespace pomelu
