// The tutorial's pages and the help button. Main thread only.
#include "ui/tutorial_window.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "model/localization.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_pages.h"
#include "ui/small_behaviours.h"

namespace pomelu {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace {

// Builds the tutorial as a hidden root with a full-screen page for each entry of kPages, and
// registers the line templates that the pages' demonstrations ask for by name. The Tutorial
// behaviour on the root holds the pages in order; a page's button only hides that page.
// BuildTutorial leaves the pages without targets: AimTutorial fills these in by object name, so it
// has to run once both the tutorial and the buttons it points at exist. The help button hands over
// to the Painter, which receives the root at the end of BuildTutorial.
constexpr double kPi = 3.14159265358979323846;
constexpr float kCardWidth = 900, kCardHeight = 520, kCardTop = 190;
constexpr float kStrokeWidth = 0.012f;
const engine::Color kDemoInk{0.17f, 0.42f, 0.82f, 1};

// Points of the canvas plane, given as shares of the screen's half width and half height from
// its centre (x right, y up), at depth 1 as strokes are drawn.
struct Canvas {
  float halfW, halfH;
  Vec3 At(float sx, float sy) const { return {sx * halfW, sy * halfH, 1}; }
};

// Nothing is drawn yet: the scene keeps a function that makes a new line object each time the
// template is used. It captures name, points and colour by value, because the arguments are gone
// by then.
void RegisterStroke(engine::Scene& scene, const std::string& name, std::vector<Vec3> points,
                    engine::Color color) {
  scene.RegisterTemplate(name, [name, points, color](engine::Scene& sc, SceneObject* parent) {
    SceneObject* o = sc.CreateObject(name + "(Clone)", parent);
    auto* lr = o->AddComponent<engine::PolylineRenderer>();
    lr->roundCaps = true;
    lr->set_startWidth(kStrokeWidth);
    lr->set_endWidth(kStrokeWidth);
    lr->set_startColor(color);
    lr->set_endColor(color);
    lr->SetPositions(points);
    return o;
  });
}

// A wave across the middle of the paper, a ball high and a ball low (the two pictures of a
// bounce), and the low ball for the faint page behind.
void RegisterDemoStrokes(engine::Engine& e) {
  // Half the height seen at depth 1 by a camera with a vertical view of 60 degrees, about 0.577.
  // The half width follows from the screen's shape: at 360 x 720 it is about 0.289. Both are taken
  // once, when the strokes are registered; a later change of the screen does not move the points.
  const float halfH = float(std::tan(30.0 * kPi / 180.0));
  const Canvas c{halfH * e.screenWidth() / e.screenHeight(), halfH};
  std::vector<Vec3> wave;
  // 61 points from x = -0.7 to 0.7. The sine runs over 3 pi, one and a half waves: a crest, a
  // trough and a crest, 0.12 above or below the middle at -0.1.
  for (int i = 0; i <= 60; ++i) {
    float t = i / 60.0f;
    wave.push_back(c.At(-0.7f + 1.4f * t, -0.1f + 0.12f * float(std::sin(t * 3 * kPi))));
  }
  auto ball = [&](float cy) {
    std::vector<Vec3> pts;
    // The last point, i = 40, falls on the first again and closes the outline. The radii are
    // shares of different lengths, so the ball is round only on a screen twice as tall as wide: at
    // 360 x 720 both come to about 0.052.
    for (int i = 0; i <= 40; ++i) {
      double a = 2 * kPi * i / 40;
      pts.push_back(c.At(0.18f * float(std::cos(a)), cy + 0.09f * float(std::sin(a))));
    }
    return pts;
  };
  engine::Scene& s = e.scene();
  RegisterStroke(s, "Tutorial/draw", wave, kDemoInk);
  RegisterStroke(s, "Tutorial/play1", ball(0.1f), kDemoInk);
  RegisterStroke(s, "Tutorial/play2", ball(-0.3f), kDemoInk);
  // The same points as "Tutorial/play1", in a near-black ink instead of the blue.
  RegisterStroke(s, "Tutorial/onion", ball(0.1f), {0.1f, 0.1f, 0.12f, 1});
}

// A ring in the accent colour, drawn over the button a page talks about.
engine::Image::Painter RingPicture() {
  return [](cairo_t* cr, const engine::Box& r, const engine::Color& c) {
    double w = r.x1 - r.x0, h = r.y1 - r.y0;
    double rad = std::min(w, h) / 2 * 0.9;
    cairo_set_line_width(cr, std::max(2.0, rad * 0.12));
    cairo_new_path(cr);
    cairo_arc(cr, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, rad, 0, 2 * kPi);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_stroke(cr);
  };
}

// The keys are looked up in the language table; title and body are the English texts handed along
// with them.
struct PageText {
  const char* titleKey;
  const char* title;
  const char* bodyKey;
  const char* body;
};

// The objects of a page to which PopIn and BuildTutorial still attach behaviours.
struct PageParts {
  SceneObject* page;
  SceneObject* card;
  engine::Text* title;
  engine::Button* next;
};

// Builds one page and returns it hidden; `last` only changes the button's label. The names "Card"
// here and "Icon_Target" in PopIn are what AimTutorial searches for under the page, so they must
// stay in step.
PageParts MakePage(const InterfaceBuild& b, SceneObject* root, int index, const PageText& t,
                   bool last) {
  const UiScale s = b.s;
  engine::Scene& scene = b.engine.scene();
  SceneObject* page = MakeUI(scene, "TutorialPage_" + std::to_string(index), root);
  page->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  SceneObject* card = MakeUI(scene, "Card", page);
  card->GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(kCardTop)},
                                                     {s(kCardWidth), s(kCardHeight)});
  auto* bg = card->AddComponent<engine::Image>();
  bg->set_color(style::kSheet);
  bg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  engine::Text* title = MakeLabel(card, "Text_Title", Localized(b.engine, t.titleKey, t.title),
                                  style::kTitleFontSize + 8, style::kInk,
                                  engine::TextAnchor::MiddleCenter, s);
  title->rectTransform()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(30)}, {s(kCardWidth - 80), s(90)});
  const float bodySize = style::kBodyFontSize - 6;
  // The text is wrapped before the label gets it, at 800 units for a label 820 wide, which leaves
  // a little slack. WrapText takes the scaled size, whereas MakeLabel gets the plain size and the
  // scale.
  engine::Text* body = MakeLabel(
      card, "Text_Body",
      WrapText(Localized(b.engine, t.bodyKey, t.body), s(bodySize), s(kCardWidth - 100)),
      bodySize, style::kInkMuted, engine::TextAnchor::UpperCenter, s);
  // The body starts 130 below the card's top and is 250 high, so it ends 140 above the bottom
  // edge; the button stands in that space.
  body->rectTransform()->Place({0.5f, 1}, {0.5f, 1}, {0, -s(130)},
                               {s(kCardWidth - 80), s(kCardHeight - 270)});
  // The button that ends the page: a pill in the accent colour with its label.
  SceneObject* next = MakeUI(scene, "Btn_TutorialNext", card);
  next->GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0, s(30)},
                                                     {s(360), s(style::kButtonSize)});
  auto* nextBg = next->AddComponent<engine::Image>();
  nextBg->set_color(style::kAccent);
  // A radius of half the height rounds the ends fully, which makes the pill.
  nextBg->set_cornerRadius(s(style::kButtonSize / 2));
  auto* nextBtn = next->AddComponent<engine::Button>();
  nextBtn->set_targetGraphic(nextBg);
  engine::Text* label =
      MakeLabel(next, "Text_Next",
                last ? Localized(b.engine, "tutorialDone", "Done")
                     : Localized(b.engine, "tutorialNext", "Next"),
                style::kBodyFontSize, style::kOnDark, engine::TextAnchor::MiddleCenter, s);
  label->rectTransform()->Stretch({0, 0}, {1, 1});
  OnClick(nextBtn, page, [page] { page->SetActive(false); });
  page->SetActive(false);
  return {page, card, title, nextBtn};
}

// Pops the card in; a button the page talks about (named in kTargets) pulses once, with a ring
// over it, once AimTutorial has found it.
void PopIn(const InterfaceBuild& b, const PageParts& p) {
  p.card->AddComponent<tutorial::Tutorial_Content_Scale>();
  // The ring belongs to the page and not to the card, as it lies over a button elsewhere on the
  // screen.
  SceneObject* ring = MakeUI(b.engine.scene(), "Icon_Target", p.page);
  auto* img = ring->AddComponent<engine::Image>();
  img->set_painter(RingPicture());
  img->set_color(style::kAccent);
  // The ring must not catch the taps meant for what lies beneath it.
  img->raycastTarget = false;
  ring->AddComponent<tutorial::Tutorial_Icon_Anim>()->unitScale = b.s(1.6f);
  ring->SetActive(false);
}

// The button each page points at, by page.
constexpr const char* kTargets[] = {nullptr,      "Btn_PenColor", "Btn_Undo", "Btn_Insert",
                                    nullptr,      "Btn_Play",     "Btn_More"};

}  // namespace

SceneObject* BuildTutorial(const InterfaceBuild& b) {
  // The templates come first; the `linename` strings set further down must match the names
  // registered here.
  RegisterDemoStrokes(b.engine);
  engine::Scene& scene = b.engine.scene();
  SceneObject* root = MakeUI(scene, "Tutorial", b.canvas);
  root->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  root->SetActive(false);  // hidden before its behaviour is added: shown, it starts at page 0
  auto* seq = root->AddComponent<tutorial::Tutorial>();

  static constexpr PageText kPages[] = {
      {"tutorialTitle0", "Welcome", "tutorialText0",
       "A short tour of the editor. Each picture of your animation is a page."},
      {"tutorialTitle1", "Draw", "tutorialText1",
       "Draw on the paper with one finger. The colour button sets the pen's colour and size."},
      {"tutorialTitle2", "Undo", "tutorialText2",
       "Undo takes back the last stroke of the page, redo brings it back."},
      {"tutorialTitle3", "Pages", "tutorialText3",
       "Add a page for the next picture; the arrows beside the page number turn the pages."},
      {"tutorialTitle4", "The page before", "tutorialText4",
       "The page before shows faintly behind the current one, so the next picture lines up."},
      {"tutorialTitle5", "Play", "tutorialText5",
       "Play shows the pages one after the other, as an animation."},
      {"tutorialTitle6", "That's all", "tutorialText6",
       "Help in the \"More\" panel shows this tour again."},
  };
  const int n = int(std::size(kPages));
  // The index ties together kPages, kTargets and the cases below. A page put in the middle shifts
  // all that follow, so the three have to be changed together.
  for (int i = 0; i < n; ++i) {
    PageParts p = MakePage(b, root, i, kPages[i], i == n - 1);
    seq->pages.push_back(p.page);
    switch (i) {
      case 0: {
        PopIn(b, p);
        auto* grow = p.title->gameObject().AddComponent<tutorial::FontAnim>();
        grow->text = p.title;
        // The title grows to the size MakePage gave its label; the two have to stay equal.
        grow->fontSizeEnd = int(style::kTitleFontSize + 8);
        grow->unitScale = b.s(1);
        break;
      }
      case 1: {
        PopIn(b, p);
        p.page->AddComponent<tutorial::Tutorial_Draw1_Draw>()->linename = "Tutorial/draw";
        break;
      }
      case 2:
        PopIn(b, p);
        break;
      case 3:
        PopIn(b, p);
        break;
      case 4: {
        PopIn(b, p);
        // This page demonstrates the faint page behind the current one, so it gets the "onion"
        // line.
        p.page->AddComponent<tutorial::Tutorial_Insert>()->linename = "Tutorial/onion";
        break;
      }
      case 5: {
        PopIn(b, p);
        auto* play = p.page->AddComponent<tutorial::Tutorial_Play>();
        play->linename1 = "Tutorial/play1";
        play->linename2 = "Tutorial/play2";
        break;
      }
      default: {
        PopIn(b, p);
        // The last page also ends by itself after a while; its button shows after a moment.
        auto* hide = p.page->AddComponent<DelayDestroy>();
        hide->delayTime = 80;
        SceneObject* next = &p.next->gameObject();
        next->SetActive(false);
        // The behaviour that reveals the button sits on the card, since the button itself starts
        // switched off.
        auto* reveal = p.card->AddComponent<tutorial::DelayShoeText>();
        reveal->delayTime = 10;
        reveal->target = next;
        break;
      }
    }
  }
  b.painter.SetTutorialRoot(root);
  return root;
}

// Looks up each page's button by name and hands it to the card's animation and to the ring. A null
// root, or one without the Tutorial behaviour, is left alone. It sets every target and ring
// afresh, so it can be called again after the buttons have changed.
void AimTutorial(const InterfaceBuild& b, SceneObject* root) {
  auto* seq = root ? root->GetComponent<tutorial::Tutorial>() : nullptr;
  if (!seq) return;
  // Bounded by both lists, so a page without an entry in kTargets keeps its ring hidden.
  for (size_t i = 0; i < seq->pages.size() && i < std::size(kTargets); ++i) {
    // Null both for pages that point at nothing, such as 0 and 4, and for a name the scene does
    // not have; either way the ring stays off.
    SceneObject* target = kTargets[i] ? b.engine.scene().FindAny(kTargets[i]) : nullptr;
    SceneObject* page = seq->pages[i];
    if (auto* card = page->Find("Card"))
      if (auto* pop = card->GetComponent<tutorial::Tutorial_Content_Scale>())
        pop->Target_Btn = target;
    if (SceneObject* ring = page->Find("Icon_Target")) {
      // The target is set before the ring is switched on, so that its animation has it from the
      // start.
      if (auto* place = ring->GetComponent<tutorial::Tutorial_Icon_Anim>()) place->target = target;
      ring->SetActive(target != nullptr);
    }
  }
}

IconButton BuildHelpButton(const InterfaceBuild& b, SceneObject* morePanel) {
  // The centre of the last place, by the bottom bar's division: with nine slots, 8.5 / 9 or about
  // 0.94 of the panel's width.
  IconButton help = MakeIconButton(morePanel, "Btn_Help", "Img/UI/help",
                                   {(kBottomSlots - 0.5f) / kBottomSlots, 0.5f}, {0, 0}, b.s);
  Painter* p = &b.painter;
  // The panel that holds this button is closed first, so it does not stay open over the tour.
  OnClick(help.button, b.managerObj, [p, closeMore = b.CloseMore()] {
    closeMore();
    p->OnBtnHelpClick();
  });
  return help;
}

}  // namespace pomelu
