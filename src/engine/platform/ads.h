// The advertising SDK as the editor sees it: initialise once with the application identifier,
// make an interstitial for an ad unit, load it, ask whether it has loaded, show it. A phone port
// wraps its vendor SDK behind these interfaces; the desktop uses DesktopAdService, which never
// fetches or shows anything. Main thread only (a real SDK may call back on its own threads; its
// wrapper hands the "loaded" state over to the main thread).
#pragma once

#include <memory>
#include <string>

namespace engine {

// One interstitial advertisement for one ad unit.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  // Starts loading with a default request: no targeting, no extras, no event handlers.
  virtual void LoadAd() = 0;
  // True once an advertisement has arrived and can be shown; a failed load stays false.
  virtual bool IsLoaded() const = 0;
  // Shows the loaded advertisement over the application; does nothing when none has loaded.
  virtual void Show() = 0;
  virtual const std::string& adUnitId() const = 0;
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void Initialize(const std::string& appId) = 0;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
};

// The desktop stand-in: remembers what it was asked for (so the request can be checked) and
// never reaches the network, never loads, never shows.
class DesktopAdService : public AdService {
 public:
  void Initialize(const std::string& appId) override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
  bool initialized() const { return initialized_; }
  const std::string& appId() const { return app_id_; }

 private:
  bool initialized_ = false;
  std::string app_id_;
};

// The advertising SDK of the platform this build runs on: the desktop stand-in here.
std::unique_ptr<AdService> CreatePlatformAdService();

}  // namespace engine
