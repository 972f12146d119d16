// Text insertion through the real frame loop: the window's field takes typed text (a script's
// `type`), the confirm button places it with the handles around it, undo takes it off.
#include <gtest/gtest.h>

#include <sstream>

#include "app/test_support.h"
#include "drawing/text_tool.h"
#include "engine/ui/input_field.h"

namespace pomelu {
namespace {

using testing::Editor;

// Opens the window (its field takes the focus) and types `script` (a script's "type" lines).
void TypeText(Editor& ed, const std::string& script) {
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
  ASSERT_NE(ed.engine->scene().Find("Win_TextInput"), nullptr);
  EXPECT_TRUE(ed.engine->input().textInputActive);  // focused as the window opens
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript(script + "frame\n", err), 0) << err.str();
}

TEST(Text, ALineBrokenTextIsPlacedWithItsHandlesAndUndoneAfterAMove) {
  Editor ed;
  Painter& p = ed.painter();
  TypeText(ed, "type ab\\ncd\n");
  EXPECT_EQ(Inside(p).text.text_inserted->text(), "ab\ncd");
  const int order = ed.page().sortingOrder;
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertTextOk"));
  EXPECT_EQ(ed.engine->scene().Find("Win_TextInput"), nullptr);
  EXPECT_FALSE(ed.engine->input().textInputActive);
  EXPECT_EQ(Inside(p).text.text_inserted->text(), "");
  ASSERT_EQ(ed.page().elements.size(), 1u);
  engine::SceneObject* canvas = ed.page().elements[0].get();
  EXPECT_EQ(canvas->name(), "Canvas_text");
  engine::SceneObject* text = canvas->Find("Text");
  ASSERT_NE(text, nullptr);
  auto* ts = text->GetComponent<drawing::TextSprite>();
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->text(), "ab\ncd");
  EXPECT_EQ(ts->color(), Inside(p).pen.line_color);
  EXPECT_EQ(text->GetComponent<engine::SpriteRenderer>()->sortingOrder(), order);
  EXPECT_EQ(ed.page().sortingOrder, order + 1);
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 1);
  EXPECT_EQ(ed.state(), State::stop);  // the tool stays
  // Two lines: the picture is about twice as tall as one line.
  auto* tex = text->GetComponent<engine::SpriteRenderer>()->sprite().texture.get();
  EXPECT_GT(tex->height(), 1.6 * ts->fontSize);
  // In the middle of the view, framed by the handles.
  EXPECT_EQ(Inside(p).objectOpt->target(), text);
  ASSERT_NE(ed.engine->scene().Find("Btn_MovePic"), nullptr);
  const engine::Vec3 before = text->position();
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {20, 30}, 6));
  EXPECT_NE(text->position(), before);
  EXPECT_TRUE(Inside(p).ctx.doubleFigure);  // the pen starts no stroke until OK or Cancel
  p.OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_FALSE(canvas->activeSelf());
  EXPECT_TRUE(ed.page().elements.empty());
}

TEST(Text, AnEmptyFieldStillPlacesAnElementInThePensColour) {
  Editor ed;
  Painter& p = ed.painter();
  p.OnBtnEraseClick();  // the eraser's colour is the pen's now
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertTextOk"));
  ASSERT_EQ(ed.page().elements.size(), 1u);
  auto* ts = ed.page().elements[0]->Find("Text")->GetComponent<drawing::TextSprite>();
  EXPECT_EQ(ts->text(), "");
  EXPECT_EQ(ts->color(), Inside(p).pen.eraser_color);
  p.OnBtnUndoClick();
  EXPECT_TRUE(ed.page().elements.empty());
}

TEST(Text, TheWindowClosesWithoutPlacingAnything) {
  Editor ed;
  TypeText(ed, "type kept\n");
  ASSERT_TRUE(ed.driver->Tap("Btn_Close_TextInput"));
  EXPECT_EQ(ed.engine->scene().Find("Win_TextInput"), nullptr);
  EXPECT_FALSE(ed.engine->input().textInputActive);
  EXPECT_TRUE(ed.page().elements.empty());
  EXPECT_EQ(Inside(ed).text.text_inserted->text(), "kept");
}

TEST(Text, TheOpenedWindowTakesTheKeysWithATitleAHintAndACaret) {
  Editor ed;
  Painter& p = ed.painter();
  std::ostringstream err;
  // Two pages and a stroke on the second, so that a page turn or an undo would show.
  ASSERT_EQ(ed.driver->RunScript("call OnBtnInsertClick\nframe 5\ndrag 0 30 60 90 180 4\n", err), 0)
      << err.str();
  ASSERT_EQ(Inside(p).ctx.cur_p, 1);
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
  // Focused without a tap, with the window's title and its hint over the empty field.
  EXPECT_TRUE(ed.engine->input().textInputActive);
  engine::SceneObject* win = ed.engine->scene().Find("Win_TextInput");
  ASSERT_NE(win, nullptr);
  ASSERT_NE(win->FindInChildren("Text_Title"), nullptr);
  EXPECT_EQ(win->FindInChildren("Text_Title")->GetComponent<engine::Text>()->text(), "Add text");
  engine::SceneObject* hint = win->FindInChildren("Text_Hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->activeInHierarchy());
  ASSERT_EQ(ed.driver->RunScript("type 你好\nkey space\nkey left\nkey pageup\nkey ctrl+z\n"
                                 "key ctrl+s\nkey return\ntype x\nframe\n",
                                 err),
            0)
      << err.str();
  // Only the field changed: no play or save, no page turn, no undo.
  EXPECT_EQ(Inside(p).text.text_inserted->text(), "你好\nx");
  EXPECT_EQ(ed.state(), State::stop);
  EXPECT_FALSE(Inside(p).ctx.play_flag);
  EXPECT_EQ(Inside(p).ctx.cur_p, 1);
  EXPECT_EQ(ed.page().elements.size(), 1u);
  EXPECT_FALSE(hint->activeInHierarchy());
  // The caret blinks at the end of the shown text; the field's own text never holds it.
  auto* shown = win->FindInChildren("InputField_text")->Find("Text")->GetComponent<engine::Text>();
  bool on = false, off = false;
  for (int i = 0; i < 120; ++i) {
    ed.driver->Frame();
    if (shown->text() == "你好\nx" + std::string(engine::InputField::kCaret))
      on = true;
    else if (shown->text() == "你好\nx")
      off = true;
    else
      ADD_FAILURE() << shown->text();
  }
  EXPECT_TRUE(on && off);
  // Esc closes the window and gives the keys back to the editor.
  ASSERT_EQ(ed.driver->RunScript("key esc\n", err), 0) << err.str();
  EXPECT_EQ(ed.engine->scene().Find("Win_TextInput"), nullptr);
  EXPECT_FALSE(ed.engine->input().textInputActive);
  ASSERT_EQ(ed.driver->RunScript("key left\n", err), 0) << err.str();
  EXPECT_EQ(Inside(p).ctx.cur_p, 0);
}

TEST(Text, UndoAndRedoOfAPlacedTextTakeItsHandlesAwayAndTheNextStrokeDraws) {
  Editor ed;
  Painter& p = ed.painter();
  TypeText(ed, "type hi\n");
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertTextOk"));
  ASSERT_TRUE(ed.driver->DragUI("Btn_MovePic", {10, 10}, 4));  // the pen is held back now
  engine::SceneObject* canvas = ed.page().elements.at(0).get();
  std::ostringstream err;
  for (const char* key : {"ctrl+z", "ctrl+shift+z"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(ed.driver->RunScript(std::string("key ") + key + "\n", err), 0) << err.str();
    EXPECT_EQ(ed.engine->scene().Find("Btn_MovePic"), nullptr);
    EXPECT_EQ(Inside(p).objectOpt->target(), nullptr);
    EXPECT_FALSE(Inside(p).ctx.doubleFigure);
  }
  EXPECT_TRUE(canvas->activeSelf());  // the redo brought the text back, without handles
  ASSERT_EQ(ed.driver->RunScript("drag 0 10 20 100 30 4\n", err), 0) << err.str();
  EXPECT_EQ(ed.page().elements.size(), 2u);
}

// A placed line is a twelfth of the screen's width high at any screen size, and a text scaled by
// three is drawn again from the font: its soft edges stay about a pixel wide (a stretched picture
// would widen them three times, three times as many soft pixels again).
TEST(Text, APlacedTextIsReadableAtAnyScreenSizeAndStaysSharpWhenScaled) {
  for (const engine::Vec2 screen : {engine::Vec2{360, 720}, engine::Vec2{1080, 2160}}) {
    SCOPED_TRACE(screen.x);
    Editor ed(int(screen.x), int(screen.y));
    Painter& p = ed.painter();
    TypeText(ed, "type Hello\n");
    ASSERT_TRUE(ed.driver->Tap("Btn_InsertTextOk"));
    ed.driver->Frame(2);
    engine::SceneObject* text = Inside(p).objectOpt->target();
    ASSERT_NE(text, nullptr);
    const float line = screen.x / 12;
    auto* rt = Inside(p).objectOpt->rect();
    EXPECT_NEAR(rt->sizeDelta().y, line, 0.1 * line);  // one line, on the screen
    EXPECT_GT(rt->sizeDelta().x, 1.8 * line);
    // Ink: at least a tenth of the text's box (the letters' strokes are thin).
    const int solid = ed.CountInked(0, 220), soft = ed.CountInked(0, 30) - solid;
    EXPECT_GT(solid + soft, 0.1 * rt->sizeDelta().x * rt->sizeDelta().y);
    // The solid ink is the pen's colour (sampled along the middle row of the text).
    const engine::Color pen = Inside(p).pen.line_color;
    int sampled = 0;
    for (int x = int(screen.x / 2 - rt->sizeDelta().x / 2);
         x < int(screen.x / 2 + rt->sizeDelta().x / 2); ++x) {
      const engine::Color32 px = ed.LayerPixel(0, x, int(screen.y / 2));
      if (px.a < 220) continue;
      ++sampled;
      EXPECT_NEAR(px.r, pen.r * 255, 3);
      EXPECT_NEAR(px.g, pen.g * 255, 3);
      EXPECT_NEAR(px.b, pen.b * 255, 3);
    }
    EXPECT_GT(sampled, 3);
    // Scaled by three with the corner handle: the top edge goes up by the text's height.
    const auto& tex0 = *text->GetComponent<engine::SpriteRenderer>()->sprite().texture;
    const int h0 = tex0.height();
    ASSERT_TRUE(ed.driver->DragUI("Btn_ScaleAll", {0, rt->sizeDelta().y}, 8));
    ed.driver->Frame(2);
    EXPECT_NEAR(rt->sizeDelta().y, 3 * line, 0.1 * 3 * line);
    const auto& tex = *text->GetComponent<engine::SpriteRenderer>()->sprite().texture;
    EXPECT_NEAR(tex.height(), 3 * h0, 2);  // drawn again, three times as fine
    const int solid3 = ed.CountInked(0, 220), soft3 = ed.CountInked(0, 30) - solid3;
    EXPECT_GT(solid3, 7 * solid);
    EXPECT_LT(soft3, 5 * soft);
  }
}

}  // namespace
}  // namespace pomelu
