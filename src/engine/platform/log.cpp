// The log line: formatted whole, then written in one call. Any thread.
#include "engine/platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {

void Log(const char* format, ...) {
  static constexpr char kPrefix[] = "pomelu: ";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  std::string line(kPrefix);
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n >= 0) {
    if (size_t(n) < sizeof small) {
      line.append(small, size_t(n));
    } else {
      line.resize(kPrefixLength + size_t(n));
      std::vsnprintf(line.data() + kPrefixLength, size_t(n) + 1, format, again);
    }
  }
  va_end(again);
  line += '\n';
  // stdio locks the stream for the call, so the line goes out whole.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace engine
