// Layer compositing: stacking the renders of several layers into one target, as the screen shows
// them. Main thread only, like the targets it draws into.
#pragma once

#include <span>

#include "engine/render/texture.h"

namespace engine {

// Makes `dst` the stack of `layers`, bottom first: the first layer replaces what `dst` held, each
// next one is drawn over it (premultiplied "over"); no layer clears `dst`. Null entries are
// skipped. The whole of `dst` then counts as changed (damage, version).
void ComposeLayers(RenderTarget& dst, std::span<const RenderTarget* const> layers);

}  // namespace engine
