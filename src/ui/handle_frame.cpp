// The frame of picture handles; see handle_frame.h. Main thread only.
#include "ui/handle_frame.h"

#include <cairo.h>

namespace pomelu {

using engine::SceneObject;
using engine::Vec2;

namespace {

constexpr float kHandleSize = 110;  // reference pixels
constexpr float kHandleGap = 10;    // between a handle and the frame, reference pixels

// A thin dashed outline of the frame.
void FrameOutline(cairo_t* cr, const engine::Box& r, const engine::Color& c) {
  const double dash[] = {12, 8};
  cairo_save(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 3);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

selection::ObjectOpt* BuildHandleFrame(const InterfaceBuild& b) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;
  SceneObject* panel = MakeUI(scene, "Panel_PicOp", b.canvas);
  panel->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  SceneObject* frame = MakeUI(scene, "PanelPicOpContain", panel);
  auto* frameRt = frame->GetComponent<engine::RectTransform>();
  frameRt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {s(300), s(300)});
  auto* outline = frame->AddComponent<engine::Image>();
  outline->raycastTarget = false;
  outline->set_color(style::kAccent);
  outline->set_painter(FrameOutline);
  auto* opt = frame->AddComponent<selection::ObjectOpt>();
  // Points of the frame's panel (from the screen's centre) are the frame's anchored positions.
  opt->canvas_ = panel;
  // The frame places its handles itself, outside the target and on the screen.
  opt->handleSize = s(kHandleSize);
  opt->handleGap = s(kHandleGap);
  opt->barTop = s(style::kTopBarHeight);
  opt->barBottom = s(style::kBottomBarHeight);

  const struct {
    const char* name;
    const char* icon;
    int dir;
    Vec2 anchor;
  } handles[] = {
      {"Btn_ScaleWidth", "Img/UI/scale_width", selection::kScaleWidth, {1, 0.5f}},
      {"Btn_ScaleHeight", "Img/UI/scale_height", selection::kScaleHeight, {0.5f, 1}},
      {"Btn_ScaleAll", "Img/UI/scale_all", selection::kScaleAll, {1, 1}},
      {"Btn_RotatePic", "Img/UI/rotate_pic", selection::kRotatePic, {0, 1}},
      // Last, so on top: where a target far off the screen piles its handles at an edge, the
      // press goes to the one that brings the target back.
      {"Btn_MovePic", "Img/UI/move_pic", selection::kMovePic, {0, 0}},
  };
  auto* canvasRt = panel->GetComponent<engine::RectTransform>();
  for (const auto& h : handles) {
    SceneObject* o = MakeUI(scene, h.name, frame);
    o->GetComponent<engine::RectTransform>()->Place(h.anchor, {0.5f, 0.5f}, {0, 0},
                                                    {s(kHandleSize), s(kHandleSize)});
    auto* bg = o->AddComponent<engine::Image>();
    bg->set_color(style::kSheet);
    bg->set_cornerRadius(s(kHandleSize / 2));
    SceneObject* icon = MakeUI(scene, "Icon", o);
    icon->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    auto* img = icon->AddComponent<engine::Image>();
    img->raycastTarget = false;
    img->set_color(style::kAccent);
    img->SetResource(h.icon);
    auto* drag = o->AddComponent<selection::MyDragInLine>();
    drag->canvas = canvasRt;
    drag->dir = h.dir;
  }
  frame->SetActive(false);
  panel->SetActive(false);
  return opt;
}

}  // namespace pomelu
