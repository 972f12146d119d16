// The tool buttons of the bucket, the selection and the text tool; see tool_buttons.h. Main
// thread only.
#include "ui/tool_buttons.h"

#include <cairo.h>

#include <algorithm>

#include "model/tool_facts.h"
#include "ui/icons.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// Draws the tool icons as small cairo functions, registers them as pictures by path, and builds
// the three tool buttons of the bottom bar. BuildToolButtons registers the icons before it makes
// the buttons that name them. A tap first closes the "More" panel and then goes to the Painter;
// the bucket and selection buttons read their active look back from the Painter's current tool.
// The glyph functions leave the colour to their caller.
constexpr double kPi = 3.14159265358979323846;
// Their places in the bottom bar's nine.
constexpr int kSlotBucket = 3, kSlotSelect = 4, kSlotText = 5;

// The pail is a square standing on its corner, with y up: its top is (11, 20) and its bottom (11,
// 6). cairo_stroke clears the path, so each part starts afresh with its own move.
void Bucket(cairo_t* cr, const engine::Color&) {
  // A tilted pail with a drop falling from its lip.
  cairo_move_to(cr, 4, 13);
  cairo_line_to(cr, 11, 20);
  cairo_line_to(cr, 18, 13);
  cairo_line_to(cr, 11, 6);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, 7.5, 16.5);
  cairo_curve_to(cr, 5, 19, 6.5, 21.5, 9, 19.5);
  cairo_stroke(cr);
  cairo_move_to(cr, 20, 10);
  // The two curves meet at (20, 10) and (20, 4) and enclose the drop, which is filled where the
  // rest is only outlined.
  cairo_curve_to(cr, 18, 7, 18, 5, 20, 4);
  cairo_curve_to(cr, 22, 5, 22, 7, 20, 10);
  cairo_fill(cr);
}

void Select(cairo_t* cr, const engine::Color&) {
  // A dashed rectangle.
  const double dash[] = {3, 2.5};
  // Dashes of 3 units with gaps of 2.5. The pattern stays set on the context, so a solid line
  // added after the rectangle would need the dash reset first.
  cairo_set_dash(cr, dash, 2, 0);
  cairo_rectangle(cr, 4, 5, 16, 14);
  cairo_stroke(cr);
}

void Text(cairo_t* cr, const engine::Color&) {
  // A capital T.
  cairo_move_to(cr, 5, 19);
  cairo_line_to(cr, 19, 19);
  cairo_move_to(cr, 12, 19);
  cairo_line_to(cr, 12, 5);
  cairo_stroke(cr);
}

// The front sheet is a full rectangle; of the one behind it only the top and left edges are drawn,
// as the front one covers the rest.
void Copy(cairo_t* cr, const engine::Color&) {
  cairo_rectangle(cr, 8, 4, 11, 13);
  cairo_stroke(cr);
  cairo_move_to(cr, 15, 20);
  cairo_line_to(cr, 5, 20);
  cairo_line_to(cr, 5, 8);
  cairo_stroke(cr);
}

// The clip spans y 17 to 21 and so straddles the board's top edge at 19; the two short lines stand
// for writing.
void Paste(cairo_t* cr, const engine::Color&) {
  cairo_rectangle(cr, 5, 4, 14, 15);
  cairo_stroke(cr);
  cairo_rectangle(cr, 9, 17, 6, 4);
  cairo_stroke(cr);
  cairo_move_to(cr, 9, 12);
  cairo_line_to(cr, 15, 12);
  cairo_move_to(cr, 9, 8);
  cairo_line_to(cr, 13, 8);
  cairo_stroke(cr);
}

void Cut(cairo_t* cr, const engine::Color&) {
  // Scissors: two rings and crossing blades.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 7, 6.5, 3, 0, 2 * kPi);
  // Without a new sub-path, cairo_arc would draw a line from the end of the first ring to the
  // start of the second.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 17, 6.5, 3, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_move_to(cr, 9, 9);
  cairo_line_to(cr, 17, 21);
  cairo_move_to(cr, 15, 9);
  cairo_line_to(cr, 7, 21);
  cairo_stroke(cr);
}

// Draws a double-headed arrow for each direction asked for; with both it is a cross. Each head is
// one line through the tip, with its ends 3 units back and 3 to either side.
void Arrows(cairo_t* cr, bool horizontal, bool vertical) {
  if (horizontal) {
    cairo_move_to(cr, 3, 12), cairo_line_to(cr, 21, 12);
    cairo_move_to(cr, 6, 15), cairo_line_to(cr, 3, 12), cairo_line_to(cr, 6, 9);
    cairo_move_to(cr, 18, 15), cairo_line_to(cr, 21, 12), cairo_line_to(cr, 18, 9);
  }
  if (vertical) {
    cairo_move_to(cr, 12, 3), cairo_line_to(cr, 12, 21);
    cairo_move_to(cr, 9, 6), cairo_line_to(cr, 12, 3), cairo_line_to(cr, 15, 6);
    cairo_move_to(cr, 9, 18), cairo_line_to(cr, 12, 21), cairo_line_to(cr, 15, 18);
  }
  cairo_stroke(cr);
}
void ScaleWidth(cairo_t* cr, const engine::Color&) {
  Arrows(cr, true, false);
}
void ScaleHeight(cairo_t* cr, const engine::Color&) {
  Arrows(cr, false, true);
}
void MovePic(cairo_t* cr, const engine::Color&) {
  Arrows(cr, true, true);
}
void ScaleAll(cairo_t* cr, const engine::Color&) {
  cairo_move_to(cr, 4, 4), cairo_line_to(cr, 20, 20);
  cairo_move_to(cr, 4, 10), cairo_line_to(cr, 4, 4), cairo_line_to(cr, 10, 4);
  cairo_move_to(cr, 14, 20), cairo_line_to(cr, 20, 20), cairo_line_to(cr, 20, 14);
  cairo_stroke(cr);
}
void RotatePic(cairo_t* cr, const engine::Color&) {
  // The arc leaves out about 0.9 radians at the right; the arrow head below sits in that gap, near
  // the arc's end at about (18.2, 7.8).
  cairo_arc(cr, 12, 12, 7.5, 0.3, 2 * kPi - 0.6);
  cairo_stroke(cr);
  cairo_move_to(cr, 19.5, 6.5), cairo_line_to(cr, 19.6, 10.2), cairo_line_to(cr, 16, 9.6);
  cairo_stroke(cr);
}

}  // namespace

void RegisterToolIcons(engine::Resources& r) {
  const struct {
    const char* path;
    IconGlyph glyph;
  } icons[] = {
      {"Img/UI/bucket", Bucket},
      {"Img/UI/select", Select},
      {"Img/UI/text", Text},
      {"Img/UI/copy", Copy},
      {"Img/UI/paste", Paste},
      {"Img/UI/cut", Cut},
      {"Img/UI/scale_width", ScaleWidth},
      {"Img/UI/scale_height", ScaleHeight},
      {"Img/UI/scale_all", ScaleAll},
      {"Img/UI/move_pic", MovePic},
      {"Img/UI/rotate_pic", RotatePic},
  };
  // The paths are the keys by which buttons ask for their icons, so a path changed in the table
  // has to change there too.
  for (const auto& i : icons) r.RegisterPicture(i.path, IconOnGrid(i.glyph));
}

ToolButtons BuildToolButtons(const InterfaceBuild& b, SceneObject* bar) {
  RegisterToolIcons(b.engine.resources());
  Painter* p = &b.painter;
  auto closeMore = b.CloseMore();
  auto slot = [&](const std::string& name, const std::string& icon, int i) {
    // Centres the button in its slot as a share of the bar's width: with nine slots, slot 3 lies
    // at 3.5 / 9, about 0.39.
    return MakeIconButton(bar, name, icon, {(i + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, b.s);
  };
  ToolButtons t;
  t.bucket = slot("Btn_PaintBucket", "Img/UI/bucket", kSlotBucket);
  // Asked of the current tool instead of kept as a flag, so the look follows a tool change made
  // elsewhere; any tool whose facts name this button lights it.
  t.bucket.look->isActive = [p] { return FactsOf(p->tool()).button == BarButton::kBucket; };
  OnClick(t.bucket.button, b.managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnPaintBucketClick();
  });
  t.select = slot("Btn_Select", "Img/UI/select", kSlotSelect);
  t.select.look->isActive = [p] { return FactsOf(p->tool()).button == BarButton::kSelect; };
  OnClick(t.select.button, b.managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnSelectClick();
  });
  t.text = slot("Btn_InsertText", "Img/UI/text", kSlotText);
  // The callback keeps its own copy of closeMore but only a pointer to the Painter, which must
  // therefore outlive the buttons.
  OnClick(t.text.button, b.managerObj, [p, closeMore] {
    closeMore();
    p->OnBtnInsertTextClick();
  });
  return t;
}

}  // namespace pomelu
