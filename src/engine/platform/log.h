// The one diagnostic call: a line "pomelu: <message>" on stderr. Any thread; a message is one
// write, so lines from different threads never interleave.
#pragma once

namespace engine {

// printf-style: Log("cannot store page %d: %s", n, why) prints "pomelu: cannot store page 3: …"
// and a newline. The message itself carries no trailing newline.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine
