// Layer compositing with cairo, on the premultiplied renders. Main thread only.
#include "engine/render/compose.h"

#include <cairo.h>

namespace engine {

void ComposeLayers(RenderTarget& dst, std::span<const RenderTarget* const> layers) {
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

}  // namespace engine
