// What the widgets leave behind on the cairo context they draw on: the next widget's picture
// starts from a clean path.
#include "engine/ui/widgets.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace engine {
namespace {

TEST(Widgets, ATextLeavesNoCurrentPointForThePictureDrawnAfterIt) {
  // A picture that begins with an arc (the pen window's preview dot) would otherwise be joined to
  // the end of the text before it by a stray line.
  Engine engine{EngineConfig{}};
  SceneObject* o = engine.scene().CreateObject("label");
  auto* text = o->AddComponent<Text>();
  text->set_text("Pressure: on");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 50);
  cairo_t* cr = cairo_create(surface);
  Box rect;
  rect.Add(0, 0);
  rect.Add(200, 50);
  text->Draw(cr, Affine2{}, rect);
  EXPECT_FALSE(cairo_has_current_point(cr));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace engine
