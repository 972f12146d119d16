// Layer compositing with cairo, on the premultiplied renders, and the same "over" by hand.
#include "engine/render/compose.h"

#include <cairo.h>

namespace engine {

void ComposeLayers(RenderTarget& dst, std::span<const RenderTarget* const> layers) {
  dst.DrawOwn();
  cairo_t* cr = cairo_create(dst.surface());
  // The first layer replaces what the target held, the next ones go over it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  bool first = true;
  for (const RenderTarget* layer : layers) {
    if (!layer) continue;
    cairo_set_source_surface(cr, layer->surface(), 0, 0);
    cairo_paint(cr);
    if (first) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    first = false;
  }
  if (first) cairo_paint(cr);  // no layer: clear
  cairo_destroy(cr);
  cairo_surface_flush(dst.surface());
  dst.damage().AddAll();
  dst.blank = false;
  dst.Touch();
}

void ComposeOverRow(const uint32_t* under, const uint32_t* over, int width, uint32_t* out) {
  // d = s + d * (255 - s.a) / 255 per channel, rounded as cairo's compositor rounds.
  auto mul = [](uint32_t v, uint32_t a) {
    uint32_t t = v * a + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  for (int x = 0; x < width; ++x) {
    const uint32_t s = over[x], d = under[x];
    const uint32_t sa = s >> 24;
    if (sa == 255 || d == 0) {
      out[x] = s;
      continue;
    }
    if (s == 0) {
      out[x] = d;
      continue;
    }
    const uint32_t k = 255 - sa;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t c = ((s >> shift) & 0xff) + mul((d >> shift) & 0xff, k);
      r |= (c > 255 ? 255 : c) << shift;
    }
    out[x] = r;
  }
}

}  // namespace engine
