// The tutorial through the real frame loop: the first-start question, the sequencer page after
// page to its end and what the end does to the pages, the help button, and the page behaviours.
#include "tutorial/tutorial.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/test_support.h"
#include "engine/render/renderer.h"
#include "model/page_history.h"
#include "tutorial/tutorial_pages.h"
#include "ui/msg_box.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace {

using engine::SceneObject;
using testing::Editor;

SceneObject* Root(Editor& ed) {
  return Inside(ed).tutorial;
}
tutorial::Tutorial& Seq(Editor& ed) {
  return *Root(ed)->GetComponent<tutorial::Tutorial>();
}
bool Tap(Editor& ed, const std::string& path) {
  std::string why;
  bool ok = ed.driver->Tap(path, &why);
  EXPECT_TRUE(ok) << path << ": " << why;
  return ok;
}
// Ends the shown page with its button once the page has popped in; the sequencer moves on in the
// next frame.
void NextPage(Editor& ed) {
  const int p = Seq(ed).cur_tutorial_p;
  ed.driver->Frame(40);  // the card pops in over 34 frames
  ASSERT_TRUE(Tap(ed, "Tutorial/TutorialPage_" + std::to_string(p) + "/Btn_TutorialNext"));
  ed.driver->Frame();
}

TEST(Tutorial, TheFirstStartAsksOnceAndYesStartsIt) {
  {
    Editor ed(120, 240, "desktop", "English", /*firstStart=*/true);
    SceneObject* box = ed.engine->scene().Find("msg_box_ex(Clone)");
    ASSERT_NE(box, nullptr) << "the question is up";
    EXPECT_EQ(box->GetComponent<MsgBoxEx>()->text->text().find("tutorial") != std::string::npos,
              true);
    EXPECT_TRUE(ed.engine->preferences().HasKey("FirstLogin"));
    EXPECT_FALSE(Root(ed)->activeSelf());
    ASSERT_TRUE(Tap(ed, "msg_box_ex(Clone)/Btn_Ok"));
    EXPECT_TRUE(Root(ed)->activeSelf());
    EXPECT_TRUE(Inside(ed).hasTutorial);
    EXPECT_EQ(Seq(ed).cur_tutorial_p, 0);
    EXPECT_TRUE(ed.engine->scene().Find("TutorialPage_0"));
  }
  Editor ed;  // as after the first start
  ed.driver->Frame();
  EXPECT_EQ(ed.engine->scene().Find("msg_box_ex(Clone)"), nullptr);
  EXPECT_FALSE(Root(ed)->activeSelf());
}

// The tutorial runs page after page; its end deletes the current page twice, which takes away
// the pages made during the tutorial and empties the one blank page of a fresh project, but never
// deletes a page the user had before it (the tutorial started again from help), drawn or blank.
TEST(Tutorial, RunsToItsEndThenDeletesWhatItLeft) {
  struct Case {
    const char* name;
    int drawnBefore;     // pages drawn on before the tutorial (0: one fresh page)
    int blankBefore;     // blank pages inserted after them before the tutorial
    int insertedDuring;  // pages inserted while it runs
    bool drawDuring;     // a stroke on the current page while it runs
    size_t left;
    bool lastHasStroke;  // the current page at the end holds a stroke
  } const cases[] = {
      {"first start, practice stroke", 0, 0, 0, true, 1, false},
      {"first start, practice pages", 0, 0, 2, true, 1, false},
      {"help over three drawn pages", 3, 0, 0, false, 3, true},
      {"help, two pages added during it", 1, 0, 2, false, 1, true},
      {"help, one page added during it", 1, 0, 1, true, 1, true},
      {"help on a blank page the user inserted", 1, 1, 0, false, 2, false},
      {"help on a blank page, one added during it", 1, 1, 1, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    for (int i = 0; i < c.drawnBefore; ++i) {
      if (i > 0) p.OnBtnInsertClick(), ed.driver->Frame(3);
      ed.driver->Drag(0, {20, 150}, {100, 150}, 8);
    }
    for (int i = 0; i < c.blankBefore; ++i) p.OnBtnInsertClick(), ed.driver->Frame(3);
    ASSERT_TRUE(Tap(ed, "Btn_More"));
    ASSERT_TRUE(Tap(ed, "Btn_Help"));
    ASSERT_TRUE(Root(ed)->activeSelf());
    const int n = int(Seq(ed).pages.size());
    ASSERT_GE(n, 5);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(Seq(ed).cur_tutorial_p, i);
      EXPECT_TRUE(Seq(ed).pages[size_t(i)]->activeSelf());
      for (int k = 0; k < n; ++k)
        if (k != i) {
          EXPECT_FALSE(Seq(ed).pages[size_t(k)]->activeSelf()) << k;
        }
      if (i == 1) {
        for (int k = 0; k < c.insertedDuring; ++k) p.OnBtnInsertClick(), ed.driver->Frame(3);
        if (c.drawDuring) {
          AddAddLineCommand(p.scene(), ed.page());
          engine::SceneObject* o = p.scene().Instantiate("line", ed.page().page());
          ed.page().AddElements(o->ref(), ed.page().currLayerId);
        }
      }
      if (i == n - 1) ed.driver->Frame(101);  // the last page's button shows after a moment
      NextPage(ed);
    }
    ed.driver->Frame(3);
    EXPECT_FALSE(Root(ed)->activeSelf());
    EXPECT_TRUE(Seq(ed).end);
    EXPECT_FALSE(Inside(p).hasTutorial);
    ASSERT_EQ(Inside(p).ctx.PageList.size(), c.left);
    // Its stroke as an element, or as pixels of its picture once it was stored and read back.
    const bool drawn = !ed.page().elements.empty() || ed.page().layers[0].hasPicture();
    EXPECT_EQ(drawn, c.lastHasStroke);
    // Handled once: nothing more is deleted in later frames.
    ed.driver->Frame(5);
    EXPECT_EQ(Inside(p).ctx.PageList.size(), c.left);
  }
}

// Next tapped while a page's button pulses: the button gets its own size back on every page that
// points at one.
TEST(Tutorial, NextDuringAPulseLeavesTheButtonAtItsSize) {
  Editor ed;
  ed.painter().Tutorial();
  ed.driver->Frame();
  int pulsed = 0;
  for (size_t i = 0; i + 1 < Seq(ed).pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    auto* pop = Seq(ed).pages[i]->Find("Card")->GetComponent<tutorial::Tutorial_Content_Scale>();
    SceneObject* target = pop->Target_Btn;
    ed.driver->Frame(40);  // the card pops in
    for (int f = 0; f < 200 && target && target->localScale().x < 1.15f; ++f) ed.driver->Frame();
    ASSERT_TRUE(Tap(ed, "Tutorial/TutorialPage_" + std::to_string(i) + "/Btn_TutorialNext"));
    ed.driver->Frame();
    ASSERT_EQ(Seq(ed).cur_tutorial_p, int(i) + 1);
    if (!target) continue;
    ++pulsed;
    EXPECT_EQ(target->localScale().x, 1.0f) << target->name();
    EXPECT_EQ(target->localScale().y, 1.0f) << target->name();
  }
  EXPECT_GE(pulsed, 4);  // pen colour, undo, insert, play
}

// Run from help to its end, the tutorial leaves the screen as it found it: not a pixel of its
// rings, cards or strokes stays on the canvas (once, a line from a ring's start stayed there
// until the next stroke).
TEST(Tutorial, LeavesNoPixelOnTheScreen) {
  Editor ed(360, 720);
  ed.driver->Frame(3);
  const std::vector<engine::Color32> before = ed.driver->ScreenPixels();
  ASSERT_TRUE(Tap(ed, "Btn_More"));
  ASSERT_TRUE(Tap(ed, "Btn_Help"));
  for (int i = 0; i < int(Seq(ed).pages.size()); ++i) {
    if (i == int(Seq(ed).pages.size()) - 1) ed.driver->Frame(101);  // its button shows later
    NextPage(ed);
  }
  ed.driver->Frame(3);
  ASSERT_FALSE(Root(ed)->activeSelf());
  EXPECT_FALSE(ed.scene.ui->Text_tip->gameObject().activeSelf());
  const std::vector<engine::Color32> after = ed.driver->ScreenPixels();
  ASSERT_EQ(after.size(), before.size());
  int differing = 0, first = -1;
  for (size_t k = 0; k < after.size(); ++k)
    if (!(after[k] == before[k])) {
      if (first < 0) first = int(k);
      ++differing;
    }
  EXPECT_EQ(differing, 0) << "first at x " << first % 360 << ", y " << first / 360;
}

TEST(Tutorial, HelpRestartsARunningTutorialAndClosesTheWindow) {
  Editor ed;
  ed.painter().Tutorial();
  ed.driver->Frame();
  NextPage(ed);
  NextPage(ed);
  ASSERT_EQ(Seq(ed).cur_tutorial_p, 2);
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  ASSERT_TRUE(ed.engine->scene().Find("Win_PenColor"));
  ed.painter().OnBtnHelpClick();
  ed.driver->Frame();
  EXPECT_EQ(Seq(ed).cur_tutorial_p, 0);
  EXPECT_TRUE(Seq(ed).pages[0]->activeSelf());
  EXPECT_FALSE(Seq(ed).pages[2]->activeSelf());
  EXPECT_FALSE(ed.engine->scene().Find("Win_PenColor"));
  // A page that does not hide itself keeps the tutorial on it.
  ed.driver->Frame(300);
  EXPECT_EQ(Seq(ed).cur_tutorial_p, 0);
  EXPECT_TRUE(Root(ed)->activeSelf());
}

TEST(Tutorial, PagesPointAtTheButtonsTheyTalkAbout) {
  Editor ed;
  std::map<std::string, int> targets;
  for (SceneObject* page : Seq(ed).pages) {
    auto* pop = page->Find("Card")->GetComponent<tutorial::Tutorial_Content_Scale>();
    ASSERT_NE(pop, nullptr);
    if (pop->Target_Btn) ++targets[pop->Target_Btn->name()];
    SceneObject* ring = page->Find("Icon_Target");
    EXPECT_EQ(ring->activeSelf(), pop->Target_Btn != nullptr);
  }
  for (const char* name : {"Btn_PenColor", "Btn_Undo", "Btn_Insert", "Btn_Play", "Btn_More"})
    EXPECT_EQ(targets[name], 1) << name;
}

// The page behaviours on a bare page of their own, frame by frame.
TEST(Tutorial, PageBehavioursFrameByFrame) {
  Editor ed;
  engine::Scene& scene = ed.engine->scene();
  SceneObject* canvas = scene.FindAny("Canvas");
  SceneObject* page = scene.CreateObject("TestPage", canvas);
  page->AddComponent<engine::RectTransform>();
  page->SetActive(false);

  // A stroke template of n points draws itself in n frames.
  constexpr int n = 7;
  scene.RegisterTemplate("Test/line", [](engine::Scene& sc, SceneObject* parent) {
    SceneObject* o = sc.CreateObject("line", parent);
    std::vector<engine::Vec3> pts;
    for (int i = 0; i < n; ++i) pts.push_back({0.01f * i, 0, 1});
    o->AddComponent<engine::PolylineRenderer>()->SetPositions(pts);
    return o;
  });
  auto* draw = page->AddComponent<tutorial::Tutorial_Draw1_Draw>();
  draw->linename = "Test/line";
  auto* play = page->AddComponent<tutorial::Tutorial_Play>();
  play->linename1 = play->linename2 = "Test/line";
  auto* faint = page->AddComponent<tutorial::Tutorial_Insert>();
  faint->linename = "Test/line";
  SceneObject* target = scene.FindAny("Btn_Undo");
  auto* pop = page->AddComponent<tutorial::Tutorial_Content_Scale>();
  pop->Target_Btn = target;
  page->SetActive(true);
  ASSERT_NE(draw->lineRenderer, nullptr);
  EXPECT_EQ(draw->lineRenderer->positionCount(), 0);
  EXPECT_EQ(faint->tutorialPage->children()
                .at(0)
                ->GetComponent<engine::PolylineRenderer>()
                ->startColor()
                .a,
            0.1f);
  int firstSwap = -1, pulseStart = -1;
  float biggest = 0;
  for (int f = 1; f <= 260; ++f) {
    const bool shownBefore = play->lines[0]->activeSelf();
    const float before = target->localScale().x;
    ed.driver->Frame();
    if (f == n) {
      EXPECT_EQ(draw->lineRenderer->positionCount(), n);
    }
    if (f == n - 1) {
      EXPECT_EQ(draw->lineRenderer->positionCount(), n - 1);
    }
    if (firstSwap < 0 && play->lines[0]->activeSelf() != shownBefore) firstSwap = f;
    if (pulseStart < 0 && target->localScale().x != before) pulseStart = f;
    biggest = std::max(biggest, target->localScale().x);
    if (f == 34) {
      EXPECT_GE(page->localScale().x, 1.0f) << "popped in over 34 frames";
    }
    if (f == 33) {
      EXPECT_LT(page->localScale().x, 1.0f);
    }
  }
  EXPECT_EQ(firstSwap, 20);
  EXPECT_EQ(pulseStart, 121);
  EXPECT_NEAR(biggest, 1.31f, 1e-4);
  EXPECT_NEAR(target->localScale().x, 1.0f, 1e-4) << "one pulse, back to its size";
  EXPECT_FALSE(pop->twinkle);
  // Hidden, the page's demonstration strokes go.
  engine::ObjectRef strokes = draw->tutorialPage;
  page->SetActive(false);
  EXPECT_FALSE(strokes);
}

}  // namespace
}  // namespace pomelu
