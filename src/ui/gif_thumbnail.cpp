// The open window's playing thumbnails; see gif_thumbnail.h.
#include "ui/gif_thumbnail.h"

#include <cmath>

#include "playback/gif_renderer.h"

namespace pomelu {

namespace {
constexpr uint64_t kRowFrameBytes = uint64_t{64} << 20;
}

bool ShowExportedGif(engine::RawImage* image, const std::filesystem::path& gifFile) {
  if (!image || gifFile.empty()) return false;
  auto* r = image->gameObject().AddComponent<playback::GifUIRenderer>();
  r->m_RawImage = image;
  r->m_NativeSize = false;
  if (engine::RectTransform* rt = image->rectTransform()) {
    r->fitWidth = std::max(1, int(std::lround(rt->sizeDelta().x)));
    r->fitHeight = std::max(1, int(std::lround(rt->sizeDelta().y)));
  }
  // A row's animation is a thumbnail: a few hundred frames at its size are plenty, and a file of
  // countless tiny frames must not take the memory of the whole open window (the textures made
  // from the frames take as much again while they are made).
  r->maxFrameBytes = kRowFrameBytes;
  // Decoding starts with the row's first frame on screen. The renderer reads a relative path
  // from the program's resources, so a storage root given relative to the working folder is
  // made whole first.
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::absolute(gifFile, ec);
  r->m_GifFilePath = (ec ? gifFile : whole).string();
  return true;
}

}  // namespace pomelu
