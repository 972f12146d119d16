// Read-back of a layer's render target into a texture through two full-screen passes, so that
// the fill can compare colours exactly:
//   1. the solid-colour pass turns the target's premultiplied pixels into straight colours;
//   2. the filter pass clears the faint fringe of antialiased edges (alpha below kFringeAlpha)
//      to exactly transparent, so that an area bounded by antialiased strokes, fringe included,
//      is one exact colour.
// The clipboard and the selection read layers the same way. Main thread only (the passes are
// plain functions on pixels and run anywhere).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/color.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"

namespace pomelu::fill {

// Below this alpha a pixel is the fringe of an antialiased edge and belongs to the area beside it.
inline constexpr uint8_t kFringeAlpha = 64;

// Pass 1: the premultiplied ARGB rectangle (x, y, w, h; bottom-left origin) of a picture `height`
// rows high as straight pixels, bottom row first.
void SolidColorPass(const uint8_t* argb, int stride, int height, int x, int y, int w, int h,
                    engine::Color32* out);
// Pass 2, in place.
void FilterColorPass(engine::Color32* pixels, size_t count);

// Draws the whole target of a camera that otherwise only keeps the pictures of what it sees
// (a fixed camera of the start-up view), from those pictures, so that it can be read back.
void RenderForReadBack(engine::Camera& camera);

// Fills `tex` (at least width × height pixels) with the rectangle (x, y, width, height) of
// `renderTexture`, bottom-left origin, through both passes; sets point filtering and applies.
// A rectangle outside the target is clipped; what is left outside reads as transparent.
void ReadRenderTextureWithShader(engine::Texture& tex, const engine::RenderTarget& renderTexture,
                                 int x, int y, int width, int height);
// The same into a pixel array of width × height.
std::vector<engine::Color32> ReadPixelsWithShader(const engine::RenderTarget& renderTexture, int x,
                                                  int y, int width, int height);

}  // namespace pomelu::fill
