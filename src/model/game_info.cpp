/*
 * Picks the storage root from the environment: the first variable set and not empty wins, else a
 * relative folder name.
 */
#include "model/game_info.h"

#include <cstdlib>

namespace pomelu {

std::string GameInfo::DefaultStoreRoot() {
  if (const char* r = std::getenv("POMELU_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pomelu";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pomelu";
  return "pomelu-data";
}

}  // namespace pomelu
