// Text insertion; see text_tool.h. Main thread only.
#include "drawing/text_tool.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "engine/platform/log.h"
#include "engine/render/pixels.h"
#include "engine/ui/font.h"
#include "engine/ui/input_field.h"
#include "model/page_history.h"

namespace pomelu::drawing {

namespace {
// A line of a placed text is this share of the screen's width high: read at once on any screen.
constexpr float kLinesPerWidth = 12;
// The picture is never drawn wider or taller than this many texels, however far it is scaled.
constexpr float kMostTexels = 4096;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  if (!text.empty() && text.back() == '\n') lines.push_back("");
  return lines;
}
}  // namespace

float TextSprite::FontSizeForLine(float lineHeight) {
  auto font = engine::Font::Default();
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(probe);
  if (font->ok()) cairo_set_font_face(cr, font->face());
  cairo_set_font_size(cr, 100);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  return fe.height > 0 ? lineHeight * 100 / float(fe.height) : lineHeight;
}

void TextSprite::Set(std::string text, engine::Color color, float pictureScale) {
  text_ = std::move(text);
  color_ = color;
  pictureScale_ = pictureScale;
  gameObject().set_localScale({pictureScale, pictureScale, 1});
  Draw(1);
}

void TextSprite::LateUpdate() {
  // The scale the handles gave, against the one the picture was made for.
  if (pictureScale_ <= 0) return;
  const engine::Vec3 s = gameObject().localScale();
  const float want = std::max(std::fabs(s.x), std::fabs(s.y)) / pictureScale_;
  // While a handle still changes the scale, the picture is shown stretched: drawing the text
  // anew in every frame of a drag costs more than a frame. It is drawn sharp once the scale has
  // rested for a frame (the finger stopped or lifted).
  const bool resting = want == lastWanted_;
  lastWanted_ = want;
  if (!resting) return;
  if (want > 0 && std::fabs(want - detail_) > 0.01f * detail_) Draw(want);
}

void TextSprite::Draw(float detail) {
  auto* sr = gameObject().GetComponent<engine::SpriteRenderer>();
  if (!sr) sr = gameObject().AddComponent<engine::SpriteRenderer>();
  auto font = engine::Font::Default();
  const std::vector<std::string> lines = Lines(text_);
  // Measure at the unscaled size, then draw each line left-aligned, one font height apart, at
  // `detail` times that size.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(probe);
  if (font->ok()) cairo_set_font_face(cr, font->face());
  cairo_set_font_size(cr, fontSize);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double widest = 0;
  for (const std::string& l : lines) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, l.c_str(), &te);
    widest = std::max(widest, te.x_advance);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  const double w1 = std::max(1.0, std::ceil(widest));
  const double h1 = std::max(1.0, std::ceil(fe.height * double(std::max<size_t>(lines.size(), 1))));
  detail = std::min<float>(detail, kMostTexels / float(std::max(w1, h1)));
  detail = std::max(detail, 1.0f / float(std::max(w1, h1)));
  const int w = std::max(1, int(std::lround(w1 * detail)));
  const int h = std::max(1, int(std::lround(h1 * detail)));
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(surf);
  if (font->ok() && !lines.empty()) {
    cairo_scale(cr, double(w) / w1, double(h) / h1);
    cairo_set_font_face(cr, font->face());
    cairo_set_font_size(cr, fontSize);
    cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a);
    for (size_t i = 0; i < lines.size(); ++i) {
      cairo_move_to(cr, 0, fe.height * double(i) + fe.ascent);
      cairo_show_text(cr, lines[i].c_str());
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  auto tex = std::make_shared<engine::Texture>(w, h);
  tex->filterMode = engine::FilterMode::Bilinear;
  tex->pixels().resize(size_t(w) * h);
  engine::ArgbToStraightBottomUp(cairo_image_surface_get_data(surf),
                                 cairo_image_surface_get_stride(surf), w, h, tex->pixels().data());
  cairo_surface_destroy(surf);
  tex->Apply();
  // More texels per world unit: the picture keeps its place and size in the world.
  sr->set_sprite(
      engine::Sprite::Create(tex, {0, 0, w, h}, {0.5f, 0.5f}, 100 * float(w) / float(w1)));
  detail_ = detail;
}

void TextTool::OnBtnInsertTextClick() {
  ctx_.notices->ShowWindow("Win_TextInput");
}

engine::SceneObject* TextTool::OnBtnInsertTextOkClick() {
  std::string text;
  if (text_inserted) {
    text = text_inserted->text();
    text_inserted->set_text("");
  }
  PageObj* page = ctx_.currentPage;
  if (!page) return nullptr;
  engine::Scene& scene = ctx_.scene();
  engine::SceneObject* canvas = scene.CreateObject("Canvas_text", page->page());
  engine::SceneObject* child = scene.CreateObject("Text", canvas);
  auto* sr = child->AddComponent<engine::SpriteRenderer>();
  auto* ts = child->AddComponent<TextSprite>();
  ts->fontSize = TextSprite::FontSizeForLine(float(ctx_.width) / kLinesPerWidth);
  ts->Set(text, pen_.line_color, ctx_.PictureScale());
  sr->set_sortingOrder(page->sortingOrder++);
  page->AddElements(canvas->ref(), page->currLayerId);
  AddAddLineCommand(scene, *page);
  // In the middle of the view the layer's camera shows now.
  if (engine::Camera* cam = ctx_.currentCamera_())
    canvas->set_position(cam->ViewportToWorldPoint({0.5f, 0.5f, 1}));
  engine::Log("%s", text.c_str());
  ctx_.notices->HideWindow("Win_TextInput");
  ctx_.notices->CloseAllWindows();
  return child;
}

}  // namespace pomelu::drawing
