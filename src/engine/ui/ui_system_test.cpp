// The interface's pointer handling through the real frame loop: what lies under a point (the
// "is the pointer over the interface" tests) and which objects get down, up, click, drag, enter
// and exit as fingers go down, move and lift.
#include "engine/ui/ui_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {
namespace {

using Log = std::vector<std::string>;

// Small and square, so the points in the tests can be read as plain coordinates.
EngineConfig SmallScreen() {
  EngineConfig c;
  c.screenWidth = c.screenHeight = 100;
  return c;
}

// An engine with a 100 × 100 screen and a canvas over all of it.
struct UiScene {
  // The Canvas sits on a root object, which is what makes the boxes below it part of the
  // interface.
  UiScene() {
    canvas = scene().CreateObject("Canvas");
    canvas->AddComponent<Canvas>(100, 100);
    canvas->AddComponent<RectTransform>();
  }
  Scene& scene() { return engine.scene(); }
  // An image with its bottom-left corner at `at` in its parent's rectangle.
  SceneObject* AddBox(const std::string& name, SceneObject* parent, Vec2 at, Vec2 size) {
    SceneObject* o = scene().CreateObject(name, parent);
    o->AddComponent<RectTransform>()->Place({0, 0}, {0, 0}, at, size);
    o->AddComponent<Image>();
    return o;
  }
  // One whole turn of the engine, so fed touches reach the handlers on the real path and not by a
  // direct call.
  void Frame() { engine.Step(0.01); }
  // Gives a name instead of a pointer, so a failed check says which object was hit.
  std::string HitAt(Vec2 p) {
    Graphic* g = engine.ui().Raycast(p);
    return g ? g->gameObject().name() : "(none)";
  }

  Log log;  // outlives the engine, whose objects write to it when destroyed
  Engine engine{SmallScreen()};
  SceneObject* canvas = nullptr;
};

// ----- what is under a point -----------------------------------------------------------------

// panel     (10, 10)-(60, 60)
//   button  (40, 40)-(80, 80): a child reaching outside its parent
//     label the whole button; text takes no pointers
// ghost     (70, 10)-(90, 30): takes no pointers
// off       (70, 70)-(90, 90): inactive, above the button
// dimmed    (10, 70)-(30, 90): its image disabled
// scaled    (80, 45)-(90, 55) scaled twice as wide about its middle: (75, 45)-(95, 55)
// loose     (0, 80)-(20, 100): not under a canvas
struct PointerOverScene : UiScene, ::testing::Test {
  PointerOverScene() {
    panel = AddBox("panel", canvas, {10, 10}, {50, 50});
    button = AddBox("button", panel, {30, 30}, {40, 40});
    SceneObject* label = scene().CreateObject("label", button);
    label->AddComponent<RectTransform>()->Stretch({0, 0}, {1, 1});
    label->AddComponent<Text>()->set_text("OK");
    ghost = AddBox("ghost", canvas, {70, 10}, {20, 20});
    ghost->GetComponent<Image>()->raycastTarget = false;
    AddBox("off", canvas, {70, 70}, {20, 20})->SetActive(false);
    AddBox("dimmed", canvas, {10, 70}, {20, 20})->GetComponent<Image>()->set_enabled(false);
    // Placed by its middle: with the pivot set to the centre below, (85, 50) is the point the
    // scaling leaves in place, and the width of 10 grows to 20 around it.
    SceneObject* scaled = AddBox("scaled", canvas, {85, 50}, {10, 10});
    scaled->GetComponent<RectTransform>()->set_pivot({0.5f, 0.5f});
    scaled->set_localScale({2, 1, 1});
    // Without a parent it becomes a root that has no Canvas, so the walk over the roots passes it
    // by.
    AddBox("loose", nullptr, {0, 80}, {20, 20});
    Frame();
  }
  SceneObject *panel, *button, *ghost;
};

TEST_F(PointerOverScene, TheTopmostGraphicThatTakesPointersIsHit) {
  struct Case {
    Vec2 point;
    const char* hit;
    const char* why;
  } cases[] = {
      {{20, 20}, "panel", ""},
      {{10, 10}, "panel", "edges belong to the rectangle"},
      {{50, 50}, "button", "a child is drawn over its parent"},
      {{65, 65}, "button", "a child outside its parent still counts"},
      {{75, 75}, "button", "the inactive box above it is not there"},
      {{77, 50}, "scaled", "drawn after the button"},
      {{93, 50}, "scaled", "inside only by its scale"},
      {{93, 58}, "(none)", "above the scaled box"},
      {{80, 20}, "(none)", "the ghost takes no pointers"},
      {{15, 75}, "(none)", "a disabled image is not there"},
      {{5, 85}, "(none)", "not under a canvas"},
      {{95, 5}, "(none)", "nothing there"},
  };
  // Each point is asked both ways, so the name found and the yes or no answer cannot drift apart.
  for (const auto& c : cases) {
    EXPECT_EQ(HitAt(c.point), c.hit) << "at (" << c.point.x << ", " << c.point.y << ") " << c.why;
    EXPECT_EQ(engine.ui().IsPointerOverUI(c.point), std::string(c.hit) != "(none)") << c.why;
  }
}

// No frame runs between a change and its check, so Raycast must see the new state by itself and
// not wait for the next Compose.
TEST_F(PointerOverScene, ChangesOfActivityAndRaycastTargetTakeEffectAtOnce) {
  panel->SetActive(false);
  EXPECT_EQ(HitAt({20, 20}), "(none)");
  EXPECT_EQ(HitAt({50, 50}), "(none)");  // the button went with its parent
  panel->SetActive(true);
  EXPECT_EQ(HitAt({50, 50}), "button");
  // Moving the panel moves the button inside it: (30, 10)-(80, 60) and (60, 40)-(100, 80).
  panel->GetComponent<RectTransform>()->set_anchoredPosition({30, 10});
  EXPECT_EQ(HitAt({50, 50}), "panel");
  // The point (90, 70) lay outside the button before the move, so this hit shows that the child
  // followed its parent.
  EXPECT_EQ(HitAt({90, 70}), "button");
  EXPECT_EQ(HitAt({20, 20}), "(none)");
  panel->GetComponent<RectTransform>()->set_anchoredPosition({10, 10});
  button->GetComponent<Image>()->raycastTarget = false;
  // With the button letting pointers through, the same point reaches the panel beneath it.
  EXPECT_EQ(HitAt({50, 50}), "panel");
  ghost->GetComponent<Image>()->raycastTarget = true;
  EXPECT_EQ(HitAt({80, 20}), "ghost");
  // The order still holds this graphic from the last check, so it has to be rebuilt before the
  // next cast.
  scene().Destroy(ghost);
  EXPECT_EQ(HitAt({80, 20}), "(none)");
}

// The steps build on each other: both fingers stay down from row to row, and each row checks both,
// so a change to one finger that leaks into the other is noticed.
TEST_F(PointerOverScene, AFingerIsOverTheInterfaceWhereItIsNowUntilItLifts) {
  struct Step {
    const char* what;
    void (Input::*feed)(int, Vec2, float);  // null: a lift
    int finger;
    Vec2 at;
    bool over1, over2;  // IsPointerOverGameObject of fingers 1 and 2 afterwards
  } steps[] = {
      {"1 down on the panel", &Input::FeedTouchDown, 1, {20, 20}, true, false},
      {"2 down on nothing", &Input::FeedTouchDown, 2, {95, 5}, true, false},
      {"1 off the interface", &Input::FeedTouchMove, 1, {95, 95}, false, false},
      {"2 onto the button", &Input::FeedTouchMove, 2, {50, 50}, false, true},
      {"1 back over the panel", &Input::FeedTouchMove, 1, {20, 20}, true, true},
      {"1 lifts", nullptr, 1, {}, false, true},
      {"2 lifts", nullptr, 2, {}, false, false},
  };
  for (const auto& s : steps) {
    // The table holds pointers to Input's members, and null stands for the lift, which takes no
    // position.
    if (s.feed)
      (engine.input().*s.feed)(s.finger, s.at, kNoPressure);
    else
      engine.input().FeedTouchUp(s.finger);
    // The frame that delivers the lift also drops the finger's state, so the answer is already
    // false right after it.
    Frame();
    EXPECT_EQ(engine.ui().IsPointerOverGameObject(1), s.over1) << s.what;
    EXPECT_EQ(engine.ui().IsPointerOverGameObject(2), s.over2) << s.what;
  }
  EXPECT_FALSE(engine.ui().IsPointerOverGameObject(7));  // a finger never seen
}

// ----- which object gets the events ----------------------------------------------------------

class PressRecorder : public Behaviour,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler {
 public:
  // Writes each call as a line such as "A:down", so one list shows both who was called and in what
  // order. The log is borrowed and must outlive the component.
  PressRecorder(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnPointerDown(PointerEventData&) override { log_->push_back(name_ + ":down"); }
  void OnPointerUp(PointerEventData&) override { log_->push_back(name_ + ":up"); }
  void OnPointerClick(PointerEventData&) override { log_->push_back(name_ + ":click"); }

 private:
  Log* log_;
  std::string name_;
};

// Has no down handler, which brings out the case where a click handler alone takes the press.
class ClickRecorder : public Behaviour, public IPointerClickHandler {
 public:
  ClickRecorder(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnPointerClick(PointerEventData&) override { log_->push_back(name_ + ":click"); }

 private:
  Log* log_;
  std::string name_;
};

class DragRecorder : public Behaviour, public IDragHandler {
 public:
  DragRecorder(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnBeginDrag(PointerEventData&) override { log_->push_back(name_ + ":begin"); }
  void OnDrag(PointerEventData& e) override {
    // Logs the movement since the last frame, not the position, and cuts it to whole numbers to
    // keep the expected lines exact.
    log_->push_back(name_ + ":drag " + std::to_string(int(e.delta.x)) + "," +
                    std::to_string(int(e.delta.y)));
  }
  void OnEndDrag(PointerEventData&) override { log_->push_back(name_ + ":end"); }

 private:
  Log* log_;
  std::string name_;
};

// Takes no presses, so its log holds the hover events alone.
class HoverRecorder : public Behaviour, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  HoverRecorder(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnPointerEnter(PointerEventData&) override { log_->push_back(name_ + ":enter"); }
  void OnPointerExit(PointerEventData&) override { log_->push_back(name_ + ":exit"); }

 private:
  Log* log_;
  std::string name_;
};

// A finger event and the frame that shows it.
struct Touch1 {
  enum Kind { Down, Move, Up } kind;
  // Left empty for a lift, since Run passes no point with it; the finger lifts where it last was.
  Vec2 at;
  int finger = 0;
};

// Boxes of 30 × 30 in two rows, with the middle of the screen empty:
//   D (0, 70)   drags           E (35, 70) two press handlers    F (70, 70) the first one disabled
//   A (0, 0)    press handler   B (35, 0)  press handler         C (70, 0)  click handler only
// A holds an icon (5, 5)-(15, 15) with no handler of its own.
struct RoutingScene : UiScene, ::testing::Test {
  // The components are added in the order in which they are to be found: D before D2, E1 before
  // E2, and F1 before F2 with F1 switched off.
  RoutingScene() {
    auto box = [&](const char* name, Vec2 at) { return AddBox(name, canvas, at, {30, 30}); };
    SceneObject* a = box("A", {0, 0});
    a->AddComponent<PressRecorder>(&log, "A");
    // Lies on top of A and is what the cast hits there, so a press on it has to find its way up to
    // A's handler.
    AddBox("icon", a, {5, 5}, {10, 10});
    box("B", {35, 0})->AddComponent<PressRecorder>(&log, "B");
    box("C", {70, 0})->AddComponent<ClickRecorder>(&log, "C");
    SceneObject* d = box("D", {0, 70});
    d->AddComponent<DragRecorder>(&log, "D");
    d->AddComponent<DragRecorder>(&log, "D2");
    SceneObject* e = box("E", {35, 70});
    e->AddComponent<PressRecorder>(&log, "E1");
    e->AddComponent<PressRecorder>(&log, "E2");
    SceneObject* f = box("F", {70, 70});
    f->AddComponent<PressRecorder>(&log, "F1")->set_enabled(false);
    f->AddComponent<PressRecorder>(&log, "F2");
    Frame();
  }
  // Feeds one event per frame, so each move is seen on its own and its delta is the distance from
  // the step before.
  void Run(const std::vector<Touch1>& steps) {
    for (const Touch1& s : steps) {
      if (s.kind == Touch1::Down) engine.input().FeedTouchDown(s.finger, s.at);
      if (s.kind == Touch1::Move) engine.input().FeedTouchMove(s.finger, s.at);
      if (s.kind == Touch1::Up) engine.input().FeedTouchUp(s.finger);
      Frame();
    }
    Frame();  // the first frame without the fingers
  }
};

// The point kA is inside box A but beyond the icon, which ends at 15; kIcon is inside both.
constexpr Vec2 kA{20, 20}, kIcon{10, 10}, kB{50, 15}, kC{85, 15}, kD{15, 85}, kE{50, 85},
    kF{85, 85}, kEmpty{50, 50};
constexpr Touch1::Kind kDown = Touch1::Down, kMove = Touch1::Move, kUp = Touch1::Up;

// The cases share one scene, so each must end with all its fingers lifted. The two-finger cases
// check that a press belongs to its finger: a lift over A by finger 2, which went down on nothing,
// gives A neither an up nor a click.
TEST_F(RoutingScene, PressesAndClicksGoToTheObjectThatTookThePress) {
  struct Case {
    const char* what;
    std::vector<Touch1> steps;
    Log heard;
  } cases[] = {
      {"down and up on A", {{kDown, kA}, {kUp, {}}}, {"A:down", "A:up", "A:click"}},
      {"down on A, up on B: no click", {{kDown, kA}, {kMove, kB}, {kUp, {}}}, {"A:down", "A:up"}},
      {"off A and back before the lift",
       {{kDown, kA}, {kMove, kEmpty}, {kMove, kA}, {kUp, {}}},
       {"A:down", "A:up", "A:click"}},
      {"down on nothing, up on A", {{kDown, kEmpty}, {kMove, kA}, {kUp, {}}}, {}},
      {"on A's icon: A takes it", {{kDown, kIcon}, {kUp, {}}}, {"A:down", "A:up", "A:click"}},
      {"from A's icon to A",
       {{kDown, kIcon}, {kMove, kA}, {kUp, {}}},
       {"A:down", "A:up", "A:click"}},
      {"a click handler alone takes the press", {{kDown, kC}, {kUp, {}}}, {"C:click"}},
      {"the first handler of an object takes everything",
       {{kDown, kE}, {kUp, {}}},
       {"E1:down", "E1:up", "E1:click"}},
      {"a disabled handler is passed over",
       {{kDown, kF}, {kUp, {}}},
       {"F2:down", "F2:up", "F2:click"}},
      {"two fingers, each its own press",
       {{kDown, kA, 1}, {kDown, kB, 2}, {kUp, {}, 1}, {kUp, {}, 2}},
       {"A:down", "B:down", "A:up", "A:click", "B:up", "B:click"}},
      {"another finger's lift over A is no click of the first",
       {{kDown, kA, 1},
        {kDown, kEmpty, 2},
        {kMove, kA, 2},
        {kUp, {}, 2},
        {kMove, kB, 1},
        {kUp, {}, 1}},
       {"A:down", "A:up"}},
  };
  // The log is emptied after every case, so an event left over from one would not be counted for
  // the next.
  for (const auto& c : cases) {
    Run(c.steps);
    EXPECT_EQ(log, c.heard) << c.what;
    log.clear();
  }
}

// In the second case the finger is first 5 pixels from the press, then 12, which begins the drag.
// Its first delta is (12, 0) - (4, 3) = (8, -3), as it counts from the last position and not from
// the press. Returning to the start gives (-12, 0), although the distance is then back to 0.
TEST_F(RoutingScene, DragsBeginPastTheThresholdAndFollowTheFingerAnywhere) {
  struct Case {
    const char* what;
    std::vector<Touch1> steps;
    Log heard;
  } cases[] = {
      {"a short wiggle is no drag", {{kDown, kD}, {kMove, kD + Vec2{4, 3}}, {kUp, {}}}, {}},
      {"past the threshold: begin and drag in one frame, then drags, then end",
       {{kDown, kD}, {kMove, kD + Vec2{4, 3}}, {kMove, kD + Vec2{12, 0}}, {kMove, kD}, {kUp, {}}},
       {"D:begin", "D:drag 8,-3", "D:drag -12,0", "D:end"}},
      {"the drag goes on off the object and over another",
       {{kDown, kD}, {kMove, kEmpty}, {kMove, kB}, {kUp, {}}},
       {"D:begin", "D:drag 35,-35", "D:drag 0,-35", "D:end"}},
      {"a drag begun on nothing goes nowhere",
       {{kDown, kEmpty}, {kMove, kD}, {kMove, kD + Vec2{12, 0}}, {kUp, {}}},
       {}},
      {"moving on an object without a drag handler: no drag, still a click",
       {{kDown, kA}, {kMove, kA + Vec2{8, 8}}, {kUp, {}}},
       {"A:down", "A:up", "A:click"}},
  };
  // D2 is never expected in a log: the first drag handler of the object takes the whole drag. The
  // last case moves by (8, 8), about 11.3 pixels and past the threshold, yet still clicks because
  // A has no drag handler.
  for (const auto& c : cases) {
    Run(c.steps);
    EXPECT_EQ(log, c.heard) << c.what;
    log.clear();
  }
}

// The object goes away between the press and the lift, so the finger's references to it must come
// back empty. Without that the lift would call into a destroyed handler.
TEST_F(RoutingScene, AnObjectDestroyedWhileHeldGetsNothingMore) {
  engine.input().FeedTouchDown(0, kA);
  Frame();
  scene().Destroy(scene().Find("A"));
  engine.input().FeedTouchUp(0);
  Frame();
  // A further frame after the lift, to catch an event that comes late.
  Frame();
  EXPECT_EQ(log, (Log{"A:down"}));
}

// Hovering does not depend on the press: B is entered while the finger that went down on A is
// still held. Moving within A gives nothing, as the object under the finger is the same.
TEST(UiHover, EnterAndExitFollowTheFingerAndEndWithTheLift) {
  UiScene s;
  s.AddBox("A", s.canvas, {0, 0}, {30, 30})->AddComponent<HoverRecorder>(&s.log, "A");
  s.AddBox("B", s.canvas, {35, 0}, {30, 30})->AddComponent<HoverRecorder>(&s.log, "B");
  s.Frame();
  struct Step {
    const char* what;
    bool lift;
    Vec2 at;
    Log heard;
  } steps[] = {
      {"down on A", false, kA, {"A:enter"}},           {"within A", false, kA + Vec2{3, 0}, {}},
      {"over to B", false, kB, {"A:exit", "B:enter"}}, {"onto nothing", false, kEmpty, {"B:exit"}},
      {"back onto B", false, kB, {"B:enter"}},         {"lift", true, {}, {"B:exit"}},
  };
  // The first step puts the finger down and later ones move it, so the table needs no column for
  // that.
  bool down = false;
  for (const auto& st : steps) {
    if (st.lift)
      s.engine.input().FeedTouchUp(0);
    else if (!down)
      s.engine.input().FeedTouchDown(0, st.at), down = true;
    else
      s.engine.input().FeedTouchMove(0, st.at);
    s.Frame();
    EXPECT_EQ(s.log, st.heard) << st.what;
    s.log.clear();
  }
}

// Follows one press through the button's state, its colour and its listeners, then repeats it with
// the button switched off.
TEST(UiButton, AClickRunsTheListenersOnlyWhileInteractable) {
  UiScene s;
  SceneObject* o = s.AddBox("button", s.canvas, {0, 0}, {30, 30});
  auto* button = o->AddComponent<Button>();
  // The image whose colour the button changes; the checks below read the tint from it.
  button->set_targetGraphic(o->GetComponent<Image>());
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  s.Frame();

  s.engine.input().FeedTouchDown(0, kA);
  s.Frame();
  // Checked between the press and the lift, when the button is held but no click has been counted
  // yet.
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(o->GetComponent<Image>()->color(), button->pressedColor);  // white tinted
  s.engine.input().FeedTouchUp(0);
  s.Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->pressed());

  // The same touch as before must now leave both the pressed state and the count alone, so
  // `clicks` stays at 1 from the first round.
  button->set_interactable(false);
  s.engine.input().FeedTouchDown(0, kA);
  s.Frame();
  EXPECT_FALSE(button->pressed());
  s.engine.input().FeedTouchUp(0);
  s.Frame();
  EXPECT_EQ(clicks, 1);
  // After the ignored press and lift the image still has the disabled colour, so neither of them
  // brought back another tint.
  EXPECT_EQ(o->GetComponent<Image>()->color(), button->disabledColor);
}

}  // namespace
}  // namespace engine
