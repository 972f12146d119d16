// The desktop stand-in of the advertising SDK. Main thread only.
#include "engine/platform/ads.h"

namespace engine {
namespace {

// An interstitial that never loads: the desktop has no advertising, so nothing is ever shown.
class DesktopInterstitial : public InterstitialAd {
 public:
  explicit DesktopInterstitial(std::string adUnitId) : ad_unit_id_(std::move(adUnitId)) {}
  void LoadAd() override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
  const std::string& adUnitId() const override { return ad_unit_id_; }

 private:
  std::string ad_unit_id_;
};

}  // namespace

void DesktopAdService::Initialize(const std::string& appId) {
  initialized_ = true;
  app_id_ = appId;
}

std::unique_ptr<InterstitialAd> DesktopAdService::CreateInterstitial(const std::string& adUnitId) {
  return std::make_unique<DesktopInterstitial>(adUnitId);
}

std::unique_ptr<AdService> CreatePlatformAdService() {
  return std::make_unique<DesktopAdService>();
}

}  // namespace engine
