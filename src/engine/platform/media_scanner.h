// The device's media library as the editor sees it: a new file is announced so that galleries
// list it. A phone port wraps its platform's scanner; the desktop stand-in only logs the paths.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class MediaScanner {
 public:
  virtual ~MediaScanner() = default;
  // Announces the files; an error of the platform comes out of this call.
  virtual void ScanFile(const std::vector<std::string>& paths) = 0;
};

// Logs "media scan: PATH" for every path and remembers the last ones.
class DesktopMediaScanner : public MediaScanner {
 public:
  void ScanFile(const std::vector<std::string>& paths) override;
  const std::vector<std::string>& scanned() const { return scanned_; }

 private:
  std::vector<std::string> scanned_;
};

// The media scanner of the platform this build runs on: the desktop stand-in here.
std::unique_ptr<MediaScanner> CreatePlatformMediaScanner();

}  // namespace engine
