// The sound window. Main thread only.
#include "ui/sound_window.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "model/localization.h"
#include "ui/icons.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr int kSlotSound = 8;  // at the right end of the "More" panel's row of page operations
constexpr float kRowHeight = 130;

// A loudspeaker: the box and the cone, open to the right.
void Speaker(cairo_t* cr) {
  cairo_move_to(cr, 3, 9.5);
  cairo_line_to(cr, 7, 9.5);
  cairo_line_to(cr, 12, 5);
  cairo_line_to(cr, 12, 19);
  cairo_line_to(cr, 7, 14.5);
  cairo_line_to(cr, 3, 14.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
}

// The speaker with two waves: the sound.
void SoundGlyph(cairo_t* cr, const engine::Color&) {
  Speaker(cr);
  for (double r : {4.0, 7.5}) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 12.5, 12, r, -0.9, 0.9);
    cairo_stroke(cr);
  }
}

// The speaker crossed out: muted.
void MutedGlyph(cairo_t* cr, const engine::Color&) {
  Speaker(cr);
  cairo_move_to(cr, 15, 9);
  cairo_line_to(cr, 21, 15);
  cairo_move_to(cr, 21, 9);
  cairo_line_to(cr, 15, 15);
  cairo_stroke(cr);
}

// The speaker with a minus: take the sound out of the project.
void RemoveGlyph(cairo_t* cr, const engine::Color&) {
  Speaker(cr);
  cairo_move_to(cr, 15, 12);
  cairo_line_to(cr, 21.5, 12);
  cairo_stroke(cr);
}

// Keeps the labels and the controls in step with the project's sound.
class SoundWindowLook : public engine::Behaviour {
 public:
  const SoundView* sound = nullptr;
  engine::Text* state = nullptr;
  engine::Text* mute = nullptr;
  engine::Text* offset = nullptr;
  std::vector<engine::Button*> controls;  // usable only with a sound
  float fontSize = 0;                     // the labels' size, smaller where a text is too wide
  void LateUpdate() override {
    if (!sound || (shown_ && sound->changes() == changes_)) return;
    shown_ = true;
    changes_ = sound->changes();
    const engine::Engine& e = engine();
    const bool has = sound->has();
    if (has) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", sound->seconds());
      Fit(state, WithValue(TextOf(e, "soundLength"), "seconds", seconds));
    } else {
      Fit(state, TextOf(e, "soundNone"));
    }
    Fit(mute, TextOf(e, sound->muted() ? "soundMuted" : "soundHeard"));
    Fit(offset, SoundOffsetText(e, sound->offsetPages()));
    const engine::Color ink = has ? style::kInk : style::kInkMuted;
    mute->set_color(ink);
    offset->set_color(ink);
    for (engine::Button* c : controls) c->set_interactable(has);
  }

 private:
  void Fit(engine::Text* t, const std::string& text) {
    const float w = MeasureTextWidth(text, fontSize);
    const float room = t->rectTransform()->ScreenBox().x1 - t->rectTransform()->ScreenBox().x0;
    t->set_fontSize(w > room && room > 0 ? fontSize * room / w : fontSize);
    t->set_text(text);
  }
  bool shown_ = false;
  uint64_t changes_ = 0;
};

}  // namespace

std::string SoundOffsetText(const engine::Engine& e, int offsetPages) {
  if (offsetPages >= 0)
    return WithValue(TextOf(e, "soundBeginsAt"), "page", std::to_string(offsetPages + 1));
  return WithValue(TextOf(e, "soundSkipped"), "pages", std::to_string(-offsetPages));
}

SceneObject* BuildSoundWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  engine::Resources& res = b.engine.resources();
  res.RegisterPicture("Img/UI/sound", IconOnGrid(SoundGlyph));
  res.RegisterPicture("Img/UI/sound_muted", IconOnGrid(MutedGlyph));
  res.RegisterPicture("Img/UI/sound_remove", IconOnGrid(RemoveGlyph));
  Painter* p = &b.painter;
  const SoundView* view = &p->soundView();
  Sheet win = MakeBottomSheet(b.container, "Win_Sound", TextOf(b.engine, "soundTitle"),
                              3 * kRowHeight + 40, kSheetBottom, s);
  auto* look = win.window->AddComponent<SoundWindowLook>();
  look->sound = view;
  auto rowY = [](int row) { return -(20 + (row + 0.5f) * kRowHeight); };
  // A label from `left` to `right` (reference pixels from the sheet's edges) on its row.
  auto label = [&](const char* name, float left, float right, int row) {
    engine::Text* t = MakeLabel(win.content, name, "", style::kBodyFontSize, style::kInk,
                                engine::TextAnchor::MiddleLeft, s);
    auto* rt = t->rectTransform();
    rt->Place({0, 1}, {0.5f, 0.5f}, {0, s(rowY(row))}, {0, s(kRowHeight)});
    rt->set_anchorMin({0, 1});
    rt->set_anchorMax({1, 1});
    rt->set_sizeDelta({-s(left + right), s(kRowHeight)});
    rt->set_anchoredPosition({s(left - right) / 2, s(rowY(row))});
    t->raycastTarget = false;
    return t;
  };
  // A control whose centre stands `x` from the left edge (from the right one when negative).
  auto button = [&](const char* name, const char* icon, float x, int row) {
    IconButton btn =
        MakeIconButton(win.content, name, icon, {x < 0 ? 1.f : 0.f, 1}, {x, rowY(row)}, s);
    look->controls.push_back(btn.button);
    return btn;
  };
  const float half = style::kButtonSize / 2, gap = 24;
  const float first = half + gap;  // the centre of a row's first control
  const float textLeft = style::kButtonSize + 2 * gap;

  // The sound, or that there is none.
  look->state = label("Text_SoundState", 32, 32, 0);

  // Muted or heard.
  IconButton mute = button("Btn_SoundMute", "Img/UI/sound_muted", first, 1);
  mute.look->isActive = [view] { return view->muted(); };
  OnClick(mute.button, b.managerObj, [p, view] { p->MuteSound(!view->muted()); });
  look->mute = label("Text_SoundMute", textLeft, 32, 1);

  // Where it begins, a page earlier or later; its removal at the end of the row.
  IconButton earlier = button("Btn_SoundEarlier", "Img/UI/previous", first, 2);
  OnClick(earlier.button, b.managerObj, [p, view] { p->SetSoundOffset(view->offsetPages() - 1); });
  IconButton remove = button("Btn_SoundRemove", "Img/UI/sound_remove", -first, 2);
  OnClick(remove.button, b.managerObj, [p] { p->RemoveSound(); });
  IconButton later =
      button("Btn_SoundLater", "Img/UI/next", -(first + style::kButtonSize + 2 * gap), 2);
  OnClick(later.button, b.managerObj, [p, view] { p->SetSoundOffset(view->offsetPages() + 1); });
  look->offset = label("Text_SoundOffset", textLeft, 2 * (style::kButtonSize + 2 * gap), 2);
  look->fontSize = s(style::kBodyFontSize);
  return win.window;
}

IconButton BuildSoundButton(const InterfaceBuild& b, SceneObject* morePanel) {
  IconButton btn = MakeIconButton(morePanel, "Btn_Sound", "Img/UI/sound",
                                  {(kSlotSound + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, b.s);
  Painter* p = &b.painter;
  OnClick(btn.button, b.managerObj, [ui = b.ui, closeMore = b.CloseMore()] {
    closeMore();
    ui->ShowWindow("Win_Sound");
  });
  btn.look->isActive = [p] { return p->soundView().has(); };
  return btn;
}

}  // namespace pomelu
