// The desktop media scanner stand-in; see media_scanner.h.
#include "engine/platform/media_scanner.h"

#include "engine/platform/log.h"

namespace engine {

void DesktopMediaScanner::ScanFile(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) Log("media scan: %s", p.c_str());
  scanned_ = paths;
}

std::unique_ptr<MediaScanner> CreatePlatformMediaScanner() {
  return std::make_unique<DesktopMediaScanner>();
}

}  // namespace engine
