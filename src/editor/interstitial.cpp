// The interstitial advertisement request; see interstitial.h. Main thread only.
#include "editor/interstitial.h"

namespace pomelu {

void InterstitialRequest::InitializeAds() {
  if (!adService) return;
  adService->Initialize(appId);
  RequestInterstitial();
}

void InterstitialRequest::RequestInterstitial() {
  if (!adService) return;
  // One request per run, with no retry: an advertisement that fails to load is simply never
  // shown.
  interstitial = adService->CreateInterstitial(adUnitId);
  if (interstitial) interstitial->LoadAd();
}

}  // namespace pomelu
