// The eraser through the real frame loop: it takes a layer's drawing away down to transparent, so
// the layer beneath shows through (at any opacity of the erased layer), the paper stays white, and
// the bucket sees the erased place as empty.
#include <gtest/gtest.h>

#include "app/test_support.h"

namespace pomelu {
namespace {

using engine::Color32;
using testing::Editor;

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

Color32 ScreenAt(Editor& ed, int x, int y) {
  return ed.driver->ScreenPixels()[size_t(y) * 120 + size_t(x)];
}

// Red across layer 1, blue over it on layer 2, and the eraser down through both at x = 60, with
// layer 2 at half opacity: layer 2 is the current layer afterwards.
void ErasedAcrossTwoLayers(Editor& ed) {
  Painter& p = ed.painter();
  p.OnPenSizeChanged(0.5f);  // about 11 pixels across
  Inside(p).pen.line_color = {1, 0, 0, 1};
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  ASSERT_TRUE(ed.driver->Call("ChangeCurrentLayer", {1}));
  Inside(p).pen.line_color = {0, 0, 1, 1};
  ed.driver->Drag(0, {20, 120}, {100, 120}, 8);
  ASSERT_TRUE(ed.driver->Call("ChangeTransparency", {1, 1, 0.5f}));
  p.OnBtnEraseClick();
  ed.driver->Drag(0, {60, 60}, {60, 180}, 8);
  ed.driver->Frame();
}

TEST(Eraser, ErasingOnTheUpperLayerShowsTheLayerBeneath) {
  Editor ed;
  ErasedAcrossTwoLayers(ed);
  EXPECT_EQ(ed.LayerPixel(1, 60, 120), kClear);
  EXPECT_EQ(ed.LayerPixel(1, 30, 120), kBlue);  // away from the eraser the blue stays
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), kRed);   // the other layer is not touched
  EXPECT_EQ(ScreenAt(ed, 60, 120), kRed);       // not white, not a grey or pink veil
  EXPECT_EQ(ScreenAt(ed, 60, 160), (Color32{255, 255, 255, 255}));  // the paper stays white

  // Undo brings the blue back; redo erases again.
  ed.painter().OnBtnUndoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(1, 60, 120), kBlue);
  ed.painter().OnBtnRedoClick();
  ed.driver->Frame();
  EXPECT_EQ(ed.LayerPixel(1, 60, 120), kClear);

  // The stored page keeps the hole: turned away and back, the layer is read from its picture.
  ed.painter().OnBtnInsertClick();
  ed.driver->Frame(3);
  ed.painter().OnBtnPreviousClick();
  ed.driver->Frame(3);
  ASSERT_EQ(Inside(ed).ctx.cur_p, 0);
  EXPECT_EQ(ed.LayerPixel(1, 60, 120), kClear);
  EXPECT_EQ(ed.LayerPixel(1, 30, 120), kBlue);
  EXPECT_EQ(ScreenAt(ed, 60, 120), kRed);
}

TEST(Eraser, AFillTappedInAnErasedPlaceSpreadsThroughIt) {
  Editor ed;
  ErasedAcrossTwoLayers(ed);
  Painter& p = ed.painter();
  p.OnBtnPaintBucketClick();
  ed.driver->Down(0, {60, 120});
  ed.driver->Frame();
  ed.driver->Up(0);
  ed.driver->Frame();
  Inside(ed).bucket.kernel.Join();
  ed.driver->Frame();
  const Color32 fill = Inside(p).pen.paintBucket_color.ToColor32();
  EXPECT_EQ(ed.LayerPixel(1, 60, 120), fill);
  // The erased place is empty like the rest of the layer: the fill runs out of it, over the
  // whole empty layer, and stops only at the blue.
  EXPECT_EQ(ed.LayerPixel(1, 60, 220), fill);
  EXPECT_EQ(ed.LayerPixel(1, 10, 20), fill);
  EXPECT_EQ(ed.LayerPixel(1, 30, 120), kBlue);
}

}  // namespace
}  // namespace pomelu
