// The interface builders. Main thread only.
#include "ui/widget_factory.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "engine/platform/log.h"
#include "engine/ui/font.h"
#include "ui/btn.h"

namespace pomelu {

using engine::Color;
using engine::SceneObject;
using engine::Vec2;

namespace {

constexpr Color kClear{0, 0, 0, 0};
constexpr float kSheetInset = 16;  // gap between a sheet and the screen's sides
constexpr float kTitleInset = 48;  // title text from the sheet's left edge
constexpr float kDividerHeight = 2;

Color WithAlpha(Color c, float a) {
  return {c.r, c.g, c.b, a};
}

// Byte length of the UTF-8 sequence that starts with `c`.
size_t Utf8Length(unsigned char c) {
  // The high bits of the first byte give the length: 0x41 is below 0x80, so 1; 0xC3 >> 5 is 0x6,
  // so 2; 0xE4 >> 4 is 0xE, so 3; 0xF0 >> 3 is 0x1E, so 4. The bytes that follow are not looked
  // at, so a caller must limit the result to what is left of its text.
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;  // a stray continuation byte stands alone
}

}  // namespace

// A scene without an engine has no screen width to go by and gets the default scale of 1, that is,
// reference pixels unchanged.
UiScale UiScale::For(const engine::Scene& scene) {
  if (engine::Engine* e = scene.engine()) return ForWidth(e->screenWidth());
  return {};
}

// The rectangle is added here, so the builders below use GetComponent<RectTransform>() on the
// result without a null test.
SceneObject* MakeUI(engine::Scene& scene, const std::string& name, SceneObject* parent) {
  SceneObject* o = scene.CreateObject(name, parent);
  o->AddComponent<engine::RectTransform>();
  return o;
}

SceneObject* MakeBar(SceneObject* parent, const std::string& name, Edge edge, float heightRef,
                     UiScale s) {
  SceneObject* bar = MakeUI(parent->scene(), name, parent);
  auto* rt = bar->GetComponent<engine::RectTransform>();
  float y = edge == Edge::Top ? 1.0f : 0.0f;
  // Place takes a single anchor point, so the two anchors are pulled apart to the parent's sides
  // afterwards. The width is then relative to the parent's, and 0 means exactly as wide.
  rt->Place({0.5f, y}, {0.5f, y}, {0, 0}, {0, s(heightRef)});
  rt->set_anchorMin({0, y});
  rt->set_anchorMax({1, y});
  bar->AddComponent<engine::Image>()->set_color(style::kBar);
  // A hairline on the side that faces the canvas.
  SceneObject* line = MakeUI(parent->scene(), "Divider", bar);
  auto* lrt = line->GetComponent<engine::RectTransform>();
  // The divider sits on the opposite edge of the bar: for a top bar y is 1 and inner 0, its lower
  // edge. Its height is at least one pixel; on a 360-pixel screen the scaled 2 would be only 0.67.
  float inner = 1 - y;
  lrt->Place({0.5f, inner}, {0.5f, inner}, {0, 0}, {0, std::max(1.0f, s(kDividerHeight))});
  lrt->set_anchorMin({0, inner});
  lrt->set_anchorMax({1, inner});
  auto* img = line->AddComponent<engine::Image>();
  img->set_color(style::kBorder);
  img->raycastTarget = false;
  return bar;
}

void ButtonLook::Refresh() {
  if (!button) return;
  // An unset test counts as not active; calling an empty std::function would throw.
  bool active = isActive && isActive();
  bool enabled = button->interactable();
  // Pressed wins over active, so an active tool still shows that it is being touched.
  if (background)
    background->set_color(button->pressed() ? style::kPressed
                                            : (active ? style::kAccentSoft : kClear));
  if (icon) {
    // The alpha is replaced, not multiplied, so running this every frame does not fade the icon
    // further and further. With tintIcon off the icon keeps its own red, green and blue, but its
    // own alpha is still overwritten with 1 or 0.3.
    float a = enabled ? 1.0f : style::kDisabledAlpha;
    Color c = tintIcon ? (active ? style::kAccent : style::kInk) : icon->color();
    icon->set_color(WithAlpha(c, a));
  }
}

IconButton MakeIconButton(SceneObject* parent, const std::string& name, const std::string& iconPath,
                          Vec2 anchor, Vec2 offsetRef, UiScale s, float sizeRef) {
  engine::Scene& scene = parent->scene();
  IconButton b;
  b.object = MakeUI(scene, name, parent);
  // A smaller sizeRef is raised to the touch target: 80 becomes 120 before scaling.
  float size = s(std::max(sizeRef, style::kButtonSize));
  b.object->GetComponent<engine::RectTransform>()->Place(
      anchor, {0.5f, 0.5f}, {s(offsetRef.x), s(offsetRef.y)}, {size, size});
  b.background = b.object->AddComponent<engine::Image>();
  b.background->set_cornerRadius(size * 0.28f);
  b.background->set_color(kClear);
  b.button = b.object->AddComponent<engine::Button>();
  SceneObject* iconObj = MakeUI(scene, "Icon", b.object);
  iconObj->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  b.icon = iconObj->AddComponent<engine::Image>();
  b.icon->raycastTarget = false;
  b.icon->set_color(style::kInk);
  // A picture that fails to load is only logged, and the button is still built. An empty path
  // leaves the icon without a picture and logs nothing.
  if (!iconPath.empty() && !b.icon->SetResource(iconPath))
    engine::Log("no interface picture '%s' for %s", iconPath.c_str(), name.c_str());
  // The look gets its pointers here; isActive stays unset until the caller supplies a test.
  b.look = b.object->AddComponent<ButtonLook>();
  b.look->button = b.button;
  b.look->background = b.background;
  b.look->icon = b.icon;
  return b;
}

// With a null button or owner nothing is registered. Only the owner's life is checked at the
// click, so whatever else `f` points to must live at least as long as the owner.
void OnClick(engine::Button* b, SceneObject* owner, std::function<void()> f) {
  if (!b || !owner) return;
  b->AddListener([r = owner->ref(), f = std::move(f)] {
    if (r) f();
  });
}

// Radius and border are captured by value and are in screen pixels, so callers scale them first.
engine::Image::Painter CardPicture(float radius, float border) {
  return [radius, border](cairo_t* cr, const engine::Box& rect, const Color& c) {
    if (rect.empty() || c.a <= 0) return;
    engine::RoundedRectPath(cr, rect, radius);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    if (border <= 0) {
      cairo_fill(cr);
      return;
    }
    // The path is kept for the stroke, since a plain fill would clear it. The stroke is centred on
    // the path, so half of its width lies outside the fill.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, border);
    const Color& b = style::kBorder;
    // The border fades with the card: 0.12 at a card alpha of 0.98 gives about 0.118.
    cairo_set_source_rgba(cr, b.r, b.g, b.b, b.a * c.a);
    cairo_stroke(cr);
  };
}

Sheet MakeBottomSheet(SceneObject* parent, const std::string& name, const std::string& title,
                      float contentHeightRef, float bottomRef, UiScale s) {
  engine::Scene& scene = parent->scene();
  Sheet sh;
  sh.window = MakeUI(scene, name, parent);
  auto* rt = sh.window->GetComponent<engine::RectTransform>();
  // With the anchors at both sides the negative width is an inset: at scale 1 a 1080-wide parent
  // gives 1080 - 32 = 1048.
  rt->Place({0.5f, 0}, {0.5f, 0}, {0, s(bottomRef)},
            {-2 * s(kSheetInset), s(style::kSheetHeaderHeight + contentHeightRef)});
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({1, 0});
  auto* bg = sh.window->AddComponent<engine::Image>();
  bg->set_color(style::kSheet);
  bg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));

  SceneObject* t = MakeUI(scene, "Title", sh.window);
  t->GetComponent<engine::RectTransform>()->Place({0, 1}, {0, 1}, {s(kTitleInset), 0},
                                                  {s(700), s(style::kSheetHeaderHeight)});
  sh.title = t->AddComponent<engine::Text>();
  sh.title->set_text(title);
  sh.title->set_fontSize(s(style::kTitleFontSize));
  sh.title->set_color(style::kInk);
  sh.title->set_alignment(engine::TextAnchor::MiddleLeft);

  // The close button is a direct child of the window: HideOnly hides its parent.
  sh.close = MakeIconButton(sh.window, "Btn_HideParent", "Img/UI/close", {1, 1},
                            {-style::kButtonSize / 2 - 8, -style::kSheetHeaderHeight / 2}, s);
  auto* hide = sh.close.object->AddComponent<HideOnly>();
  // The raw `hide` pointer is covered by the owner check, because the component sits on the owner
  // itself.
  OnClick(sh.close.button, sh.close.object, [hide] { hide->OnBtnHideParentClick(); });

  sh.content = MakeUI(scene, "Content", sh.window);
  sh.content->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {0, 0},
                                                             {0, -s(style::kSheetHeaderHeight)});
  sh.window->SetActive(false);
  return sh;
}

// Unlike a sheet, the dialog is not hidden here. The card is a child of the backdrop, so hiding or
// destroying the root takes both.
Dialog MakeDialog(SceneObject* parent, const std::string& name, Vec2 sizeRef, UiScale s) {
  engine::Scene& scene = parent->scene();
  Dialog d;
  d.root = MakeUI(scene, name, parent);
  d.root->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  d.root->AddComponent<engine::Image>()->set_color(style::kDim);  // takes every touch
  d.card = MakeUI(scene, "Card", d.root);
  d.card->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                       {s(sizeRef.x), s(sizeRef.y)});
  auto* bg = d.card->AddComponent<engine::Image>();
  bg->set_color(style::kSheet);
  bg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  return d;
}

// The label's rectangle is not placed here; the caller does that through the returned text's
// object.
engine::Text* MakeLabel(SceneObject* parent, const std::string& name, const std::string& text,
                        float fontSizeRef, Color color, engine::TextAnchor alignment, UiScale s) {
  SceneObject* o = MakeUI(parent->scene(), name, parent);
  auto* t = o->AddComponent<engine::Text>();
  t->set_text(text);
  t->set_fontSize(s(fontSizeRef));
  t->set_color(color);
  t->set_alignment(alignment);
  return t;
}

engine::Slider* MakeSlider(SceneObject* parent, const std::string& name, float insetRef, float yRef,
                           float heightRef, UiScale s) {
  SceneObject* o = MakeUI(parent->scene(), name, parent);
  auto* rt = o->GetComponent<engine::RectTransform>();
  rt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, s(yRef)}, {-2 * s(insetRef), s(heightRef)});
  rt->set_anchorMin({0, 0.5f});
  rt->set_anchorMax({1, 0.5f});
  auto* sl = o->AddComponent<engine::Slider>();
  sl->fillColor = style::kAccent;
  return sl;
}

// Nothing is drawn: the 1x1 surface exists only because cairo measures through a context. The
// advance is used rather than the ink width, so that trailing spaces count. Without a usable font
// the result is 0, and WrapText then adds no breaks for any maxWidth of 0 or more.
float MeasureTextWidth(const std::string& text, float fontSize) {
  auto font = engine::Font::Default();
  if (!font->ok() || text.empty()) return 0;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surf);
  cairo_set_font_face(cr, font->face());
  cairo_set_font_size(cr, fontSize);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return float(te.x_advance);
}

// Each paragraph is filled greedily, one UTF-8 character at a time, measuring the line with the
// next character added.
std::string WrapText(const std::string& text, float fontSize, float maxWidth) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    for (size_t i = 0; i < para.size();) {
      // A sequence cut off by the paragraph's end is limited to the bytes left.
      size_t n = std::min(Utf8Length(static_cast<unsigned char>(para[i])), para.size() - i);
      std::string next = line + para.substr(i, n);
      // An empty line takes its character whatever the width. A character wider than maxWidth
      // therefore stands alone, and the loop still moves on.
      if (!line.empty() && MeasureTextWidth(next, fontSize) > maxWidth) {
        size_t space = line.rfind(' ');
        if (para[i] == ' ') {  // break at this space and drop it
          out += line + "\n";
          line.clear();
          i += n;
          continue;
        }
        // Break at the last space and carry the rest over: with room for four characters, "ab cd"
        // overflows at 'd' with line "ab c", which puts out "ab" and keeps "c". A space at index 0
        // is no break point, as it would put out an empty line.
        if (space != std::string::npos && space > 0) {
          out += line.substr(0, space) + "\n";
          line = line.substr(space + 1);
        } else {
          out += line + "\n";
          line.clear();
        }
        continue;  // retry this character on the new line
      }
      line = std::move(next);
      i += n;
    }
    out += line;
    if (nl == std::string::npos) break;
    out += "\n";
    start = nl + 1;
  }
  return out;
}

}  // namespace pomelu
