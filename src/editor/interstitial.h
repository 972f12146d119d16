// The interstitial advertisement request: the SDK is initialised and one interstitial is loaded
// when the editor is created; the play shows it later, once per run. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "editor/ad_settings.h"
#include "engine/platform/ads.h"

namespace pomelu {

class InterstitialRequest {
 public:
  // Initialises the advertising SDK with appId and requests the interstitial.
  void InitializeAds();
  void RequestInterstitial();

  std::string appId = kAdSettings.appId;
  std::string adUnitId = kAdSettings.interstitialAdUnitId;
  std::unique_ptr<engine::AdService> adService = engine::CreatePlatformAdService();
  std::unique_ptr<engine::InterstitialAd> interstitial;  // declared after the service it came from
  bool isAdShowed = false;
};

}  // namespace pomelu
