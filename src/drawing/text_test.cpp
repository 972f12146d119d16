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

// Opens the window, gives the field the focus and types `script` (a script's "type" lines).
void TypeText(Editor& ed, const std::string& script) {
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
  ASSERT_NE(ed.engine->scene().Find("Win_TextInput"), nullptr);
  ASSERT_TRUE(ed.driver->Tap("InputField_text"));
  EXPECT_TRUE(ed.engine->input().textInputActive);  // text input on while the field has focus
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

TEST(Text, TypedTextGoesOnlyToAFocusedField) {
  Editor ed;
  Painter& p = ed.painter();
  ASSERT_TRUE(ed.driver->Tap("Btn_InsertText"));
  std::ostringstream err;
  ASSERT_EQ(ed.driver->RunScript("type lost\nframe\n", err), 0);
  EXPECT_EQ(Inside(p).text.text_inserted->text(), "");
  EXPECT_FALSE(ed.engine->input().textInputActive);
  ASSERT_TRUE(ed.driver->Tap("InputField_text"));
  ASSERT_EQ(ed.driver->RunScript("type 你好 x\nframe\n", err), 0);
  EXPECT_EQ(Inside(p).text.text_inserted->text(), "你好 x");
}

}  // namespace
}  // namespace pomelu
