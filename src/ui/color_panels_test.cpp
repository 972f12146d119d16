// The pen-colour, eraser-size and colour-picker windows through the real frame loop: sizes and
// previews, the custom swatches, the bucket's colour, the marker dragged against each edge, and
// what closing the picker commits.
#include <gtest/gtest.h>

#include "app/test_support.h"
#include "drawing/color_picker.h"
#include "engine/platform/atomic_file.h"
#include "engine/ui/ui_system.h"
#include "ui/color_picker_window.h"
#include "ui/pen_color.h"
#include "ui/widget_factory.h"

namespace pomelu {
namespace {

using engine::Color32;
using engine::SceneObject;
using engine::Vec2;
using testing::Editor;

SceneObject* Obj(Editor& ed, const std::string& name) {
  SceneObject* o = ed.engine->scene().FindAny(name);
  EXPECT_NE(o, nullptr) << name;
  return o;
}
bool Tap(Editor& ed, const std::string& path) {
  std::string why;
  bool ok = ed.driver->Tap(path, &why);
  EXPECT_TRUE(ok) << path << ": " << why;
  return ok;
}
Vec2 Centre(Editor& ed, const std::string& path) {
  auto c = ed.driver->CenterOf(path);
  EXPECT_TRUE(c) << path;
  return c ? *c : Vec2{};
}

TEST(PenPanels, SizeBarsSetWidthsAndPreviews) {
  Editor ed;
  Painter& p = ed.painter();
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  auto* pen = Obj(ed, "Win_PenColor")->Find("container")->GetComponent<PenColor>();
  ASSERT_NE(pen, nullptr);
  for (float v : {0.0f, 1.0f}) {
    pen->scrollbar->set_value(v);
    EXPECT_FLOAT_EQ(Inside(p).pen.line_width, v == 0 ? 0.005f : 0.1f) << v;
    EXPECT_FLOAT_EQ(pen->previewPenColorAndSize->localScale().x, pen->SizeScale * v + 0.1f);
  }
  // The eraser's bar sets both widths.
  auto* erase = Obj(ed, "Win_EraseSize")->Find("container")->GetComponent<PenColor>();
  erase->scrollbar->set_value(0);
  EXPECT_FLOAT_EQ(Inside(p).pen.eraser_width, 0.005f);
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.005f);
  EXPECT_FLOAT_EQ(erase->previewPenColorAndSize->localScale().y, 0.1f);
}

TEST(PenPanels, CustomSwatchesShowTheNewestFirstAndSwatchesFollowTheTool) {
  Editor ed;
  Painter& p = ed.painter();
  p.SetCurrentColor({10, 20, 30, 255});
  p.SetCurrentColor({200, 100, 50, 255});
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  auto* pen = Obj(ed, "Win_PenColor")->Find("container")->GetComponent<PenColor>();
  EXPECT_EQ(pen->images[0]->color().ToColor32(), (Color32{200, 100, 50, 255}));
  EXPECT_EQ(pen->images[1]->color().ToColor32(), (Color32{10, 20, 30, 255}));
  // The preview shows the pen's colour; the older custom colour sets it again, history unchanged.
  auto preview = [&] {
    return pen->previewPenColorAndSize->GetComponent<engine::Image>()->color().ToColor32();
  };
  EXPECT_EQ(preview(), (Color32{200, 100, 50, 255}));
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_CustomColor1"));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), (Color32{10, 20, 30, 255}));
  EXPECT_EQ(preview(), (Color32{10, 20, 30, 255}));
  EXPECT_EQ(Inside(p).pen.custom_color_queue.size(), 2u);
  // An empty custom swatch cannot be pressed.
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_CustomColor5"));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), (Color32{10, 20, 30, 255}));
  // With the bucket as the tool the swatches colour the bucket, and the preview shows its colour.
  Inside(p).ctx.gameState.state = State::paintBucket;
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_HideParent"));
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  EXPECT_EQ(preview(), Inside(p).pen.paintBucket_color.ToColor32());
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_CustomColor0"));
  EXPECT_EQ(Inside(p).pen.paintBucket_color.ToColor32(), (Color32{200, 100, 50, 255}));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), (Color32{10, 20, 30, 255}));
}

class Picker : public ::testing::Test {
 protected:
  Editor ed{360, 720};
  Painter& p = ed.painter();
  ColorManager* manager = nullptr;
  ColorPanel* square = nullptr;
  engine::RectTransform* marker = nullptr;

  void SetUp() override {
    Inside(p).pen.line_color = {1, 0, 0, 1};  // the picker opens at red: the pure hue
    ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
    ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
    SceneObject* win = ed.engine->scene().Find("Win_ColorPanel");
    ASSERT_NE(win, nullptr);
    EXPECT_FALSE(ed.engine->scene().Find("Win_PenColor")) << "windows are exclusive";
    manager = win->GetComponent<ColorManager>();
    square = manager->CP;
    ASSERT_NE(square, nullptr);
    marker = square->circleRect;
  }
  Vec2 MarkerPos() { return marker->anchoredPosition(); }
  Color32 Shown() { return manager->colorShow->color().ToColor32(); }
  void Close() {
    ASSERT_TRUE(Tap(ed, "Win_ColorPanel/Btn_Close"));
    EXPECT_FALSE(ed.engine->scene().Find("Win_ColorPanel"));
  }
};

// The pen window says which colour it sets, and marks the custom swatch of the current colour.
TEST(PenPanels, TheTitleNamesTheColourSetAndTheCurrentCustomColourIsMarked) {
  Editor ed{360, 720};
  Painter& p = ed.painter();
  p.SetCurrentColor({10, 20, 30, 255});
  p.SetCurrentColor({200, 100, 50, 255});  // the current colour, the newest custom one
  auto title = [&] {
    return Obj(ed, "Win_PenColor")->Find("Title")->GetComponent<engine::Text>()->text();
  };
  auto marked = [&](const std::string& name) {
    return Obj(ed, name)->GetComponent<ButtonLook>()->isActive();
  };
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  EXPECT_EQ(title(), "Pen colour");
  EXPECT_TRUE(marked("Btn_CustomColor0"));
  EXPECT_FALSE(marked("Btn_CustomColor1"));
  EXPECT_FALSE(marked("Btn_CustomColor2"));  // no colour there
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_HideParent"));
  ASSERT_TRUE(Tap(ed, "Btn_PaintBucket"));
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  EXPECT_EQ(title(), "Fill colour");
  EXPECT_FALSE(marked("Btn_CustomColor0"));  // the fill colour is none of them
}

// The picker opens where the current colour is: hue slider, marker and preview; opening and
// closing it untouched picks nothing.
TEST(PenPanels, ThePickerOpensAtTheCurrentColour) {
  Editor ed{360, 720};
  Painter& p = ed.painter();
  const Color32 blue{44, 110, 214, 255};
  Inside(p).pen.line_color = engine::Color::FromColor32(blue);
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
  auto* manager = ed.engine->scene().Find("Win_ColorPanel")->GetComponent<ColorManager>();
  const drawing::PickerPlace at = drawing::PickerPlaceOf(engine::Color::FromColor32(blue));
  EXPECT_FLOAT_EQ(manager->sliderCRGB->value(), at.hueSlider);
  EXPECT_EQ(manager->CP->circleRect->anchoredPosition().x, at.marker.x);
  EXPECT_EQ(manager->CP->circleRect->anchoredPosition().y, at.marker.y);
  const Color32 shown = manager->colorShow->color().ToColor32();
  EXPECT_NEAR(shown.r, blue.r, 8);
  EXPECT_NEAR(shown.g, blue.g, 8);
  EXPECT_NEAR(shown.b, blue.b, 8);
  ASSERT_TRUE(Tap(ed, "Win_ColorPanel/Btn_Close"));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), blue);
  EXPECT_TRUE(Inside(p).pen.custom_color_queue.empty());
}

// The square is made beside the frames while the pen window shows, and the opening frame draws
// the picture made then: the same pixels as drawing the square there anew, at screens where the
// square stands at whole and at fractional pixels. A square made for a colour that changed
// before the opening is not taken.
TEST(PenPanels, ThePickerOpensWithTheSquareMadeAheadAndShowsWhatDrawingItAnewShows) {
  for (auto [w, h] : {std::pair{120, 240}, std::pair{360, 720}, std::pair{1080, 2160}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Editor ed{w, h};
    Painter& p = ed.painter();
    Inside(p).pen.line_color = engine::Color::FromColor32({44, 110, 214, 255});
    ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
    ed.driver->Frame(2);
    ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
    auto* manager = ed.engine->scene().Find("Win_ColorPanel")->GetComponent<ColorManager>();
    auto* square = dynamic_cast<SquareImage*>(manager->CP->ri);
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->keeps()) << "the square made ahead is shown";
    ed.driver->Frame();
    const std::vector<Color32> shown = ed.driver->ScreenPixels();
    square->Drop();
    engine::UISystem& ui = ed.engine->ui();
    ed.engine->scene().lostScreenAreas().push_back(
        engine::Box{0, 0, float(ui.width()), float(ui.height())});
    ed.driver->Frame();
    EXPECT_TRUE(ed.driver->ScreenPixels() == shown) << "the screen differs from one drawn anew";
    ASSERT_TRUE(Tap(ed, "Win_ColorPanel/Btn_Close"));
  }

  Editor ed{360, 720};
  Painter& p = ed.painter();
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  ed.driver->Frame(2);
  auto* manager = Obj(ed, "Win_ColorPanel")->GetComponent<ColorManager>();
  // The colour changes and the picker opens at once, before a square for it could be made.
  const Color32 green{30, 200, 60, 255};
  Inside(p).pen.line_color = engine::Color::FromColor32(green);
  ASSERT_NE(manager->CP, nullptr);
  manager->gameObject().SetActive(true);
  EXPECT_FALSE(dynamic_cast<SquareImage*>(manager->CP->ri)->keeps());
  const Color32 hue = manager->CRGB->GetColorBySliderValue(
      drawing::PickerPlaceOf(engine::Color::FromColor32(green)).hueSlider);
  const int L = drawing::kColorPanelLength;
  EXPECT_EQ(manager->CP->GetColorByPosition({float(L - 1), float(L - 1)}), hue)
      << "the top right corner is the new colour's hue";
}

TEST_F(Picker, ADraggedMarkerIsClampedAtEachEdge) {
  const engine::Box box = square->rt->ScreenBox();
  const float cx = float(box.x0 + box.x1) / 2, cy = float(box.y0 + box.y1) / 2;
  struct Case {
    const char* edge;
    Vec2 to;  // far past the edge
    bool xClamped;
    float want;
  } const cases[] = {
      {"left", {float(box.x0) - 80, cy}, true, 0},
      {"bottom", {cx, float(box.y0) - 80}, false, 0},
      {"right", {float(box.x1) + 80, cy}, true, 255},
      {"top", {cx, float(box.y1) + 80}, false, 255},
  };
  for (bool onMarker : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.edge) + (onMarker ? " (marker)" : " (square)"));
      // From the marker itself, or from a point of the square away from it.
      Vec2 from = onMarker ? Centre(ed, "Win_ColorPanel/ColorCircle") : Vec2{cx, cy};
      ed.driver->Drag(1, from, c.to, 8);
      Vec2 at = MarkerPos();
      EXPECT_FLOAT_EQ(c.xClamped ? at.x : at.y, c.want);
      const float other = c.xClamped ? at.y : at.x;
      EXPECT_GT(other, 0);
      EXPECT_LT(other, 255);
      EXPECT_EQ(Shown(), square->GetColorByPosition(at));
    }
  }
  // A press that is no drag puts the marker where it is pressed, unclamped.
  ed.driver->Down(1, {cx, cy});
  ed.driver->Frame();
  ed.driver->Up(1);
  ed.driver->Frame();
  EXPECT_NEAR(MarkerPos().x, 127.5f, 1.5f);
  EXPECT_NEAR(MarkerPos().y, 127.5f, 1.5f);
}

TEST_F(Picker, ClosingCommitsThePickedColourOnce) {
  // Untouched, closing changes nothing.
  const Color32 before = Inside(p).pen.line_color.ToColor32();
  Close();
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), before);
  EXPECT_TRUE(Inside(p).pen.custom_color_queue.empty());

  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
  const engine::Box box = square->rt->ScreenBox();
  const Vec2 at{float(box.x0 + (box.x1 - box.x0) * 0.75), float(box.y0 + (box.y1 - box.y0) * 0.6)};
  ed.driver->Down(1, at);
  ed.driver->Frame();
  ed.driver->Up(1);
  ed.driver->Frame();
  const Color32 picked = square->GetColorByPosition(MarkerPos());
  EXPECT_EQ(Shown(), picked);
  EXPECT_NE(picked, before);
  // The pen and its button follow the marker while the picker is open; listing waits for the
  // close.
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), picked);
  EXPECT_EQ(
      Obj(ed, "Btn_PenColor")->Find("Icon")->GetComponent<engine::Image>()->color().ToColor32(),
      picked);
  EXPECT_TRUE(Inside(p).pen.custom_color_queue.empty());
  Close();
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), picked);
  ASSERT_EQ(Inside(p).pen.custom_color_queue.size(), 1u);
  EXPECT_EQ(Inside(p).pen.custom_color_queue.back(), picked);
  // Shown again, the pen window's first custom swatch is the new colour.
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  auto* pen = Obj(ed, "Win_PenColor")->Find("container")->GetComponent<PenColor>();
  EXPECT_EQ(pen->images[0]->color().ToColor32(), picked);
  // Opening and closing the picker again adds nothing.
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
  Close();
  EXPECT_EQ(Inside(p).pen.custom_color_queue.size(), 1u);
}

TEST_F(Picker, APickWritesTheColourFileWithoutAFlushOnTheMainThread) {
  const engine::Box box = square->rt->ScreenBox();
  ed.driver->Down(1, {float(box.x0 + box.x1) / 2, float(box.y0 + box.y1) / 2});
  ed.driver->Frame();
  ed.driver->Up(1);
  ed.driver->Frame();
  const Color32 picked = Shown();
  const uint64_t flushes = engine::FlushesOnThisThread();
  Close();  // the frame that commits the colour and lists it
  ed.driver->Frame();
  EXPECT_EQ(engine::FlushesOnThisThread(), flushes);
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), picked);
  ed.driver->WaitForBackgroundWork();
  std::vector<uint8_t> file;
  ASSERT_FALSE(engine::ReadWholeFile(ed.root.path() / "app_info.data", file));
  EXPECT_EQ(file, (std::vector<uint8_t>{1, 0, 0, 0, picked.r, picked.g, picked.b, picked.a}));
}

TEST_F(Picker, TheHueAloneCommitsTheColourUnderTheMarkerAndTheBucketTakesIt) {
  // The marker starts at the top-right corner: the pure hue.
  EXPECT_EQ(MarkerPos().x, 255);
  EXPECT_EQ(MarkerPos().y, 255);
  Inside(p).ctx.gameState.state = State::paintBucket;
  const Color32 pen = Inside(p).pen.line_color.ToColor32();
  manager->sliderCRGB->set_value(0.5f);  // as a drag of the hue slider sets it
  EXPECT_EQ(Shown(), (Color32{0, 255, 252, 255}));
  Close();
  EXPECT_EQ(Inside(p).pen.paintBucket_color.ToColor32(), (Color32{0, 255, 252, 255}));
  EXPECT_EQ(Inside(p).pen.line_color.ToColor32(), pen);
  EXPECT_EQ(Inside(p).pen.custom_color_queue.size(), 1u);
}

TEST_F(Picker, TheHueSliderFollowsADrag) {
  engine::Box b = manager->sliderCRGB->rectTransform()->ScreenBox();
  const float x = float(b.x0 + b.x1) / 2;
  // Upright, the slider's value 0 is at the top.
  ed.driver->Drag(1, {x, float(b.y0) + 30}, {x, float(b.y1) + 40}, 8);
  EXPECT_FLOAT_EQ(manager->sliderCRGB->value(), 0);
  EXPECT_EQ(Shown(), (Color32{255, 0, 3, 255}));
}

}  // namespace
}  // namespace pomelu

namespace pomelu {
namespace {

// With the bucket chosen on the tool bar, the picker colours the bucket.
TEST(PenPanels, ThePickerColoursTheBucketChosenOnTheToolBar) {
  Editor ed{360, 720};
  Painter& p = ed.painter();
  ASSERT_TRUE(Tap(ed, "Btn_PaintBucket"));
  ASSERT_EQ(ed.state(), State::paintBucket);
  const Color32 pen =
      Inside(p).pen.line_color_old.ToColor32();  // kept aside while the bucket is on
  ASSERT_TRUE(Tap(ed, "Btn_PenColor"));
  ASSERT_TRUE(Tap(ed, "Win_PenColor/Btn_ColorPanel"));
  auto* manager = ed.engine->scene().Find("Win_ColorPanel")->GetComponent<ColorManager>();
  // It opens at the bucket's colour, not the pen's.
  const Color32 opened = manager->colorShow->color().ToColor32();
  const Color32 bucket = Inside(p).pen.paintBucket_color.ToColor32();
  EXPECT_NEAR(opened.r, bucket.r, 8);
  EXPECT_NEAR(opened.g, bucket.g, 8);
  EXPECT_NEAR(opened.b, bucket.b, 8);
  manager->sliderCRGB->set_value(0.5f);
  const Color32 cyan = manager->colorShow->color().ToColor32();
  EXPECT_GT(cyan.b, 200);
  EXPECT_LT(cyan.r, 10);
  ASSERT_TRUE(Tap(ed, "Win_ColorPanel/Btn_Close"));
  EXPECT_EQ(Inside(p).pen.paintBucket_color.ToColor32(), cyan);
  EXPECT_EQ(Inside(p).pen.line_color_old.ToColor32(), pen);
  EXPECT_EQ(ed.state(), State::paintBucket);
}

}  // namespace
}  // namespace pomelu
