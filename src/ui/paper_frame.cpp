// The paper and the page's edge; see paper_frame.h. Main thread only.
#include "ui/paper_frame.h"

#include <cmath>

namespace pomelu {

namespace {

// Keeps the paper image's picture in step with the page's rectangle on the screen. AddPaperFrame
// attaches the behaviour and fills its fields; LateUpdate then sets or removes a drawing callback.
// The callback holds copies of its measurements, so a moved page shows only once LateUpdate sets
// another.
constexpr engine::Color kOutside{0.86f, 0.86f, 0.87f, 1};  // light grey around the page
constexpr engine::Color kBorder{0.62f, 0.62f, 0.65f, 1};

// One side is the rectangle last drawn, not last frame's, so slow drift adds up: at 0.1 pixel a
// frame, the third frame redraws.
bool Same(const engine::Box& a, const engine::Box& b) {
  return std::abs(a.x0 - b.x0) < 0.25 && std::abs(a.y0 - b.y0) < 0.25 &&
         std::abs(a.x1 - b.x1) < 0.25 && std::abs(a.y1 - b.y1) < 0.25;
}

}  // namespace

void PaperFrame::LateUpdate() {
  if (!painter || !paper || screenWidth <= 0 || screenHeight <= 0) return;
  const engine::Box page = painter->pageView().screenRect();
  if (page.empty()) return;
  // The page covers the whole screen (the start-up view, or zoomed in): plain white paper.
  const bool covers = page.x0 <= 0.5 && page.y0 <= 0.5 && page.x1 >= screenWidth - 0.5 &&
                      page.y1 >= screenHeight - 0.5;
  if (covers) {
    // With framed_ cleared, the next uncovered frame draws again even if the page returns to the
    // rectangle in shown_.
    if (framed_) paper->set_painter({}), framed_ = false;
    return;
  }
  if (framed_ && Same(page, shown_)) return;
  shown_ = page;
  framed_ = true;
  const double W = screenWidth, H = screenHeight, border = borderWidth;
  paper->set_painter([page, W, H, border](cairo_t* cr, const engine::Box& r, const engine::Color&) {
    // Screen pixels to the paper's own rectangle (both y up).
    const double kx = (r.x1 - r.x0) / W, ky = (r.y1 - r.y0) / H;
    // With a 1080-pixel screen and a paper from -270 to 270, kx is 0.5 and a page edge at pixel
    // 200 lands at -170.
    const double x0 = r.x0 + page.x0 * kx, x1 = r.x0 + page.x1 * kx;
    const double y0 = r.y0 + page.y0 * ky, y1 = r.y0 + page.y1 * ky;
    cairo_set_source_rgba(cr, kOutside.r, kOutside.g, kOutside.b, 1);
    cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, kBorder.r, kBorder.g, kBorder.b, 1);
    // Filled larger than the page on each side; the white fill must come after it, leaving just
    // the rim.
    cairo_rectangle(cr, x0 - border * kx, y0 - border * ky, x1 - x0 + 2 * border * kx,
                    y1 - y0 + 2 * border * ky);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
  });
}

// The frame keeps the painter's address, so the painter must outlive it.
void AddPaperFrame(engine::SceneObject* canvas, const Painter& painter, int screenWidth,
                   int screenHeight) {
  engine::SceneObject* paper = canvas ? canvas->Find("Paper") : nullptr;
  auto* img = paper ? paper->GetComponent<engine::Image>() : nullptr;
  if (!img) return;
  auto* frame = paper->AddComponent<PaperFrame>();
  frame->painter = &painter;
  frame->paper = img;
  frame->screenWidth = screenWidth;
  frame->screenHeight = screenHeight;
}

}  // namespace pomelu
