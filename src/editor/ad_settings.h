// The advertising account's identifiers used by the interstitial request: configuration of a
// build, kept here and nowhere in the request logic. Read on the main thread at start-up.
#pragma once

namespace pomelu {

struct AdSettings {
  const char* appId;                 // the ad application identifier
  const char* interstitialAdUnitId;  // the interstitial ad-unit identifier
};

// The desktop build has no advertising account, and its ad service is a stand-in that never
// fetches anything, so both identifiers are empty. A phone build with an account puts that
// account's identifiers here.
inline constexpr AdSettings kAdSettings{"", ""};

}  // namespace pomelu
