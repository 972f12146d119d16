// Layer compositing: stacking the renders of several layers into one target, as the screen shows
// them. ComposeLayers is main thread only, like the targets it draws into; ComposeOverRow is
// plain pixel arithmetic for any thread.
#pragma once

#include <cstdint>
#include <span>

#include "engine/render/texture.h"

namespace engine {

// Makes `dst` the stack of `layers`, bottom first: the first layer replaces what `dst` held, each
// next one is drawn over it (premultiplied "over"); no layer clears `dst`. Null entries are
// skipped. The whole of `dst` then counts as changed (damage, version).
void ComposeLayers(RenderTarget& dst, std::span<const RenderTarget* const> layers);

// One row of premultiplied ARGB32 pixels: `over` drawn over `under` into `out` (which may be
// `under`), with the same rounding as ComposeLayers, so that a row composed here is byte for
// byte the row ComposeLayers makes.
void ComposeOverRow(const uint32_t* under, const uint32_t* over, int width, uint32_t* out);

// The same with `over` made faint first: each of its bytes scaled by `faint` / 255 (alpha
// included), as cairo's paint at an opacity scales a picture before drawing it over.
void ComposeFaintOverRow(const uint32_t* under, const uint32_t* over, int faint, int width,
                         uint32_t* out);
// The scale byte cairo's paint at `opacity` (0..1) applies to each byte of the picture.
int FaintnessOf(double opacity);

}  // namespace engine
