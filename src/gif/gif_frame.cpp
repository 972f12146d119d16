// GifFrame; see gif_frame.h.
#include "gif/gif_frame.h"

#include <algorithm>

namespace gif {

void GifFrame::Clear(Color c) {
  std::fill(pixels.begin(), pixels.end(), c.ToColor32());
}

}  // namespace gif
