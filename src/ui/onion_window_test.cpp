// The onion skin window: opened from the "More" panel, its switch and sliders set the settings,
// and its controls follow settings changed elsewhere.
#include "ui/onion_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

engine::SceneObject* Obj(Editor& ed, const std::string& path) {
  return ed.driver->FindInterfaceObject(path);
}

TEST(OnionWindow, ItsControlsSetTheOnionSkinAndFollowIt) {
  Editor ed;
  const OnionSkin& s = Inside(ed).ctx.onionSkin;
  ASSERT_TRUE(ed.driver->Tap("Btn_More"));
  ASSERT_TRUE(ed.driver->Tap("Btn_Onion"));
  ed.driver->Frame();
  ASSERT_NE(Obj(ed, "Win_Onion"), nullptr);
  EXPECT_TRUE(Obj(ed, "Win_Onion")->activeSelf());
  EXPECT_FALSE(s.on);
  EXPECT_EQ(Obj(ed, "Win_Onion/Text_OnionOn")->GetComponent<engine::Text>()->text(),
            testing::TableText(ed, "onionOff"));

  ASSERT_TRUE(ed.driver->Tap("Win_Onion/Btn_OnionOn"));
  auto* before = Obj(ed, "Win_Onion/Slider_OnionBefore")->GetComponent<engine::Slider>();
  auto* after = Obj(ed, "Win_Onion/Slider_OnionAfter")->GetComponent<engine::Slider>();
  before->set_value(0.9f);  // the nearest whole step: 3 pages
  after->set_value(0.2f);   // 1 page
  ed.driver->Frame();
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.before, 3);
  EXPECT_EQ(s.after, 1);
  EXPECT_EQ(Obj(ed, "Win_Onion/Text_OnionBefore")->GetComponent<engine::Text>()->text(),
            "Before: 3");
  EXPECT_FLOAT_EQ(before->value(), 1.0f);  // shown at its step

  // Settings set elsewhere show in the window.
  Inside(ed).ctx.onionSkin = {false, 0, 2};
  ed.driver->Frame();
  EXPECT_FLOAT_EQ(before->value(), 0.0f);
  EXPECT_FLOAT_EQ(after->value(), OnionPagesSlider(2));
  EXPECT_EQ(Obj(ed, "Win_Onion/Text_OnionAfter")->GetComponent<engine::Text>()->text(), "After: 2");

  for (float v : {0.0f, 0.16f, 0.17f, 0.5f, 0.83f, 0.84f, 1.0f})
    EXPECT_FLOAT_EQ(OnionPagesSlider(OnionSliderPages(v)), float(OnionSliderPages(v)) / 3) << v;
  EXPECT_EQ(OnionSliderPages(0.16f), 0);
  EXPECT_EQ(OnionSliderPages(0.17f), 1);
  EXPECT_EQ(OnionSliderPages(0.84f), 3);
}

// Whatever the language and the switch, everything of the window, its texts as wide as they are
// drawn, lies on its sheet: the last slider's row overflowed it once.
TEST(OnionWindow, EverythingStaysOnItsSheet) {
  for (const char* language : {"English", "Chinese"}) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::string(language) + (on ? ", on" : ", off"));
      Editor ed(360, 720, "desktop", language);
      ed.painter().SetOnionSkin({on, OnionSkin::kMaxPages, OnionSkin::kMaxPages});
      ASSERT_TRUE(ed.driver->Tap("Btn_More"));
      ASSERT_TRUE(ed.driver->Tap("Btn_Onion"));
      ed.driver->Frame();
      engine::SceneObject* win = Obj(ed, "Win_Onion");
      const engine::Box sheet = win->GetComponent<engine::RectTransform>()->ScreenBox();
      int checked = 0;
      std::function<void(engine::SceneObject*)> check = [&](engine::SceneObject* o) {
        if (!o->activeInHierarchy()) return;
        if (auto* rt = o->GetComponent<engine::RectTransform>(); rt && o != win) {
          engine::Box b = rt->ScreenBox();
          if (auto* t = o->GetComponent<engine::Text>(); t && !t->text().empty()) {
            // The drawn width of the text, placed by its alignment inside its rectangle.
            const float w = MeasureTextWidth(t->text(), t->fontSize());
            EXPECT_LE(w, b.x1 - b.x0 + 0.5f) << o->name() << ": '" << t->text() << "'";
          }
          EXPECT_GE(b.x0, sheet.x0 - 0.5f) << o->name();
          EXPECT_LE(b.x1, sheet.x1 + 0.5f) << o->name();
          EXPECT_GE(b.y0, sheet.y0 - 0.5f) << o->name();
          EXPECT_LE(b.y1, sheet.y1 + 0.5f) << o->name();
          ++checked;
        }
        for (engine::SceneObject* c : o->children()) check(c);
      };
      check(win);
      EXPECT_GT(checked, 8);
    }
  }
}

}  // namespace
}  // namespace pomelu
