// The flood-fill kernel on small pictures written as grids, and against a plain one-thread
// walk of the same rule on random pictures.
#include "fill/flood_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/render/pixels.h"
#include "engine/testing/pixel_grid.h"
#include "fill/gap_close.h"
#include "fill/read_back.h"

namespace pomelu::fill {
namespace {

using engine::ArgbRectToStraightBottomUp;
using engine::Color32;
using engine::testing::PixelLegend;
using engine::testing::PixelsMatchGrid;

constexpr Color32 kClear{0, 0, 0, 0};
constexpr Color32 kInk{26, 26, 31, 255};
constexpr Color32 kNew{255, 235, 4, 255};
const PixelLegend kLegend = {{'.', kClear}, {'#', kInk}, {'o', kNew}};

// A grid (top row first) as a picture, bottom row first.
std::vector<Color32> Picture(const std::vector<std::string>& grid) {
  return engine::testing::PixelsFromGrid(grid, kLegend);
}

struct GridCase {
  const char* name;
  int gx, gy;  // from the bottom left
  std::vector<std::string> before, after;
};

TEST(FloodFill, FillsWhatTheFourDiagonalSeedsReach) {
  const GridCase cases[] = {
      {"inside a closed outline only",
       3,
       2,
       {"........", ".######.", ".#....#.", ".#....#.", ".######.", "........"},
       {"........", ".######.", ".#oooo#.", ".#oooo#.", ".######.", "........"}},
      // No diagonal neighbour of the tapped pixel has its colour: nothing changes.
      {"a horizontal channel one pixel wide",
       3,
       2,
       {"########", "########", "........", "########", "########"},
       {"########", "########", "........", "########", "########"}},
      {"a vertical channel one pixel wide",
       2,
       2,
       {"##.##", "##.##", "##.##", "##.##", "##.##"},
       {"##.##", "##.##", "##.##", "##.##", "##.##"}},
      // Beside a diagonal line one pixel wide: the seed beyond the line fills that side too.
      {"beside a diagonal line",
       3,
       2,
       {".....#", "....#.", "...#..", "..#...", ".#....", "#....."},
       {"ooooo#", "oooo#o", "ooo#oo", "oo#ooo", "o#oooo", "#ooooo"}},
      // The seeds outside the picture are refused; the others fill up to every edge.
      {"the bottom left corner",
       0,
       0,
       {"......", "......", "......", "......"},
       {"oooooo", "oooooo", "oooooo", "oooooo"}},
      {"the top right corner",
       5,
       3,
       {"......", "......", "######", "......"},
       {"oooooo", "oooooo", "######", "......"}},
      // The tapped pixel sits in a pocket no seed reaches.
      {"a tapped pixel the seeds do not reach",
       2,
       2,
       {".....", "..#..", ".#.#.", "..#..", "....."},
       {"ooooo", "oo#oo", "o#.#o", "oo#oo", "ooooo"}},
      // Already the new colour: every claim fails.
      {"an area of the new colour", 1, 1, {"ooo", "ooo", "ooo"}, {"ooo", "ooo", "ooo"}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Color32> px = Picture(c.before);
    const int w = int(c.before[0].size()), h = int(c.before.size());
    FloodFill::Run(px, w, h, c.gx, c.gy, kNew);
    EXPECT_TRUE(PixelsMatchGrid(px, w, c.after, kLegend));
  }
}

// The rule walked plainly: a depth-first walk from the four diagonal seeds through 4-neighbours
// of exactly the old colour.
std::vector<Color32> ReferenceFill(std::vector<Color32> px, int w, int h, int gx, int gy,
                                   Color32 nv) {
  const Color32 old = px[size_t(gy) * w + gx];
  if (old == nv) return px;
  std::vector<std::pair<int, int>> stack;
  for (int k = 0; k < 4; ++k)
    stack.push_back({gx + FloodFill::kSeedDx[k], gy + FloodFill::kSeedDy[k]});
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h || !(px[size_t(y) * w + x] == old)) continue;
    px[size_t(y) * w + x] = nv;
    stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  return px;
}

TEST(FloodFill, GivesThePixelsOfThePlainWalkOnRandomPictures) {
  std::mt19937 rng(7);
  const Color32 colours[] = {kClear, kInk, Color32{200, 10, 10, 255}};
  for (int round = 0; round < 60; ++round) {
    const int w = 20 + int(rng() % 90), h = 20 + int(rng() % 70);
    // Blobs of colour on clear, with more ink in some rounds, so that areas are mazes.
    std::vector<Color32> px(size_t(w) * h, kClear);
    const int density = 20 + int(rng() % 40);
    for (auto& c : px)
      if (int(rng() % 100) < density) c = colours[1 + rng() % 2];
    const int gx = int(rng() % w), gy = int(rng() % h);
    std::vector<Color32> want = ReferenceFill(px, w, h, gx, gy, kNew);
    FloodFill::Run(px, w, h, gx, gy, kNew);
    ASSERT_EQ(px, want) << "round " << round << " (" << w << "x" << h << " at " << gx << "," << gy
                        << ")";
  }
}

// Pictures as wide as one or two 64-pixel words of the claim bitmap, or a pixel more or less,
// with half-covered ink: the fill and the edge pixels it blends must be the plain walk's, with
// areas that run across words and touch every side of the picture, and (with dense ink) small
// areas in tall pictures, whose walks never reach most rows.
TEST(FloodFill, FillsAndBlendsAcrossBitmapWordsAndUpToEverySide) {
  std::mt19937 rng(11);
  const Color32 half{26, 26, 31, 128};
  const Color32 colours[] = {kClear, kInk, half};
  int round = 0;
  for (int w : {63, 64, 65, 127, 128, 129})
    for (int density : {10, 35, 55}) {
      const int h = density < 50 ? 10 + int(rng() % 30) : 60 + int(rng() % 60);
      std::vector<Color32> px(size_t(w) * h, kClear);
      for (auto& c : px)
        if (int(rng() % 100) < density) c = colours[1 + rng() % 2];
      const int gx = int(rng() % w), gy = int(rng() % h);
      std::vector<Color32> want = ReferenceFill(px, w, h, gx, gy, kNew);
      // Every partly covered pixel beside the filled area, corners included, gets the fill
      // colour under it.
      const Color32 old = px[size_t(gy) * w + gx];
      auto filled = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && want[size_t(y) * w + x] == kNew &&
               px[size_t(y) * w + x] == old;
      };
      std::vector<Color32> blended = want;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Color32 c = px[size_t(y) * w + x];
          if (c.a == 0 || c.a == 255 || c == old) continue;
          bool touches = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) touches = touches || filled(x + dx, y + dy);
          if (touches) blended[size_t(y) * w + x] = Over(c, kNew);
        }
      FloodFill::Run(px, w, h, gx, gy, kNew);
      ASSERT_EQ(px, blended) << "round " << round << " (" << w << "x" << h << " at " << gx << ","
                             << gy << ")";
      ++round;
    }
}

// The bucket keeps one kernel from fill to fill: nothing of a fill that covered the whole
// picture may show in a small fill after it, neither claims nor blended edges far from it.
TEST(FloodFill, ASecondFillOfTheSameKernelSeesNothingOfTheFirst) {
  const int w = 40, h = 64;
  FloodFill f;
  ASSERT_TRUE(f.Start(std::vector<Color32>(size_t(w) * h, kClear), w, h, 20, 30, kNew));
  f.Join();
  ASSERT_EQ(f.TakePicture(), std::vector<Color32>(size_t(w) * h, kNew));
  // A small closed box at the bottom; half-covered pixels in every row from the ninth up.
  const Color32 half{26, 26, 31, 128};
  std::vector<Color32> px(size_t(w) * h, kClear);
  for (int y = 8; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = half;
  for (int x = 0; x <= 6; ++x) px[size_t(5) * w + x] = px[x] = kInk;
  for (int y = 0; y <= 5; ++y) px[size_t(y) * w] = px[size_t(y) * w + 6] = kInk;
  std::vector<Color32> want = px;
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 5; ++x) want[size_t(y) * w + x] = kNew;
  ASSERT_TRUE(f.Start(std::move(px), w, h, 3, 2, kNew));
  f.Join();
  EXPECT_EQ(f.TakePicture(), want);
}

TEST(FloodFill, PutsTheFillColourUnderTheAntialiasedEdgeItMeets) {
  // One row: clear area, then a half-covered edge pixel, the ink, and a half-covered pixel on
  // the far side that the fill does not reach.
  const Color32 half{26, 26, 31, 128};
  std::vector<Color32> px = {kClear, kClear, kClear, half, kInk, half, kClear,
                             kClear, kClear, kClear, half, kInk, half, kClear};
  FloodFill::Run(px, 7, 2, 1, 0, kNew);
  const Color32 blended = Over(half, kNew);
  EXPECT_EQ(blended.a, 255);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const Color32* r = px.data() + row * 7;
    EXPECT_EQ(r[0], kNew);
    EXPECT_EQ(r[2], kNew);
    EXPECT_EQ(r[3], blended);  // the edge blends into the fill, once
    EXPECT_EQ(r[4], kInk);
    EXPECT_EQ(r[5], half);  // beyond the ink: untouched
    EXPECT_EQ(r[6], kClear);
  }
  // A translucent fill colour puts nothing under the edge.
  px = {kClear, kClear, half, kInk};
  const Color32 faint{255, 235, 4, 100};
  FloodFill::Run(px, 4, 1, 0, 0, faint);
  EXPECT_EQ(px[2], half);
}

TEST(FloodFill, TakesNoSecondFillWhileOneRunsOrWaits) {
  FloodFill f;
  ASSERT_TRUE(f.Start(std::vector<Color32>(64 * 64, kClear), 64, 64, 10, 10, kNew));
  EXPECT_TRUE(f.Busy());
  EXPECT_FALSE(f.Start(std::vector<Color32>(64 * 64, kClear), 64, 64, 10, 10, kInk));
  f.Join();
  EXPECT_TRUE(f.Done());
  EXPECT_FALSE(f.Start(std::vector<Color32>(64 * 64, kClear), 64, 64, 10, 10, kInk));
  std::vector<Color32> px = f.TakePicture();
  EXPECT_FALSE(f.Busy());
  EXPECT_EQ(px.front(), kNew);
  EXPECT_EQ(px.back(), kNew);
  // Idle again: the next fill starts; a picture of the wrong size does not.
  EXPECT_FALSE(f.Start(std::vector<Color32>(10, kClear), 64, 64, 1, 1, kInk));
  EXPECT_TRUE(f.Start(std::move(px), 64, 64, 1, 1, kInk));
  f.Join();
  EXPECT_EQ(f.TakePicture()[4095], kInk);
}

// Started from the layer as drawn (premultiplied, top row first, rows with room after them), the
// workers read it back block by block: the picture must be the one read back first and filled
// after, also in the rows no walk reaches and when the tap changes nothing, and its drawing
// form that picture premultiplied.
TEST(FloodFill, StartedFromTheDrawnLayerGivesTheSamePictureAndItsDrawingForm) {
  std::mt19937 rng(5);
  const int w = 70, h = 150, stride = 4 * w + 12;
  struct Case {
    const char* name;
    int density;  // ink in percent: 70 leaves small areas, whose walks reach few rows
    bool onFillColour;
  } cases[] = {{"an open page", 8, false},
               {"a small area", 70, false},
               {"a tap on the fill colour", 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> argb(size_t(stride) * h, 0xee);
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) {
        Color32 px = kClear;
        if (int(rng() % 100) < c.density) {
          // Ink, its antialiased edge and its faint fringe.
          const uint8_t alphas[] = {255, 255, 200, 128, 40};
          px = {26, 26, 31, alphas[rng() % 5]};
        }
        const uint32_t word = engine::PremultiplyToArgb(px);
        std::memcpy(&argb[size_t(row) * stride + size_t(x) * 4], &word, 4);
      }
    const int gx = 35, gy = 70;
    std::vector<Color32> want(size_t(w) * h);
    SolidColorPass(argb.data(), stride, h, 0, 0, w, h, want.data());
    FilterColorPass(want.data(), want.size());
    const Color32 colour = c.onFillColour ? want[size_t(gy) * w + gx] : kNew;
    FloodFill::Run(want, w, h, gx, gy, colour);
    // The straight picture, the drawing form in memory of the kernel's, and the drawing form
    // written into the very surface that was read back (the bucket hands over the layer's own).
    enum Way { kPicture, kDrawingForm, kAdopted };
    for (Way way : {kPicture, kDrawingForm, kAdopted}) {
      SCOPED_TRACE(way);
      FloodFill f;
      f.makeDrawingForm = way == kDrawingForm;
      cairo_surface_t* adopted = nullptr;
      if (way == kAdopted) {
        adopted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(adopted);
        for (int row = 0; row < h; ++row)
          std::memcpy(cairo_image_surface_get_data(adopted) +
                          size_t(row) * cairo_image_surface_get_stride(adopted),
                      &argb[size_t(row) * stride], size_t(w) * 4);
        cairo_surface_mark_dirty(adopted);
        ASSERT_TRUE(f.StartFromSurface(adopted, w, h, gx, gy, colour));
      } else {
        ASSERT_TRUE(f.StartFromArgb(argb.data(), stride, w, h, gx, gy, colour));
      }
      f.Join();
      ASSERT_TRUE(f.Done());
      if (way == kPicture) {
        EXPECT_EQ(f.TakePicture(), want);
        continue;
      }
      cairo_surface_t* s = f.TakeDrawingForm();
      ASSERT_NE(s, nullptr);
      if (way == kAdopted) {
        EXPECT_EQ(s, adopted) << "the picture read back was copied";
      }
      cairo_surface_flush(s);
      const int ss = cairo_image_surface_get_stride(s);
      std::vector<uint8_t> expected(size_t(ss) * h);
      engine::StraightBottomUpToArgb(want.data(), w, h, expected.data(), ss);
      const uint8_t* got = cairo_image_surface_get_data(s);
      for (int row = 0; row < h; ++row)
        ASSERT_EQ(std::memcmp(got + size_t(row) * ss, &expected[size_t(row) * ss], size_t(w) * 4),
                  0)
            << "row " << row;
      cairo_surface_destroy(s);
      EXPECT_FALSE(f.Busy());
    }
  }
}

// The layer with the fill over it, as the workers make it, against cairo painting the fill's
// drawing form over the picture read back; and the rectangle where the two pictures differ. The
// fill that closes gaps, handed the layer the same way, makes both as the exact kernel does.
TEST(FloodFill, MakesTheLayerWithTheFillOverItAsPaintingItOverTheLayerDoes) {
  const int w = 130, h = 90;
  struct Case {
    const char* name;
    bool opaquePaper;  // no pixel partly transparent: only the area itself changes
    bool sameColour;   // the fill colour is the tapped one: nothing changes
    bool adopted;      // the layer's own picture is handed over, else copied
    int gap = 0;       // closing gaps up to this many pixels (GapCloseFill), else exact
  } cases[] = {{"antialiased strokes on a clear layer", false, false, true},
               {"the same, copied", false, false, false},
               {"opaque paper: only the area changes", true, false, true},
               {"a tap on the fill colour", true, true, true},
               {"closing gaps, antialiased strokes", false, false, true, 4},
               {"closing gaps, opaque paper", true, false, true, 4},
               {"closing gaps, a tap on the fill colour", true, true, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(layer);
    if (c.opaquePaper) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    // A closed ring around the tap, and wavy lines of varied width and colour elsewhere.
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 1);
    cairo_set_line_width(cr, 3.5);
    cairo_rectangle(cr, 20.5, 15.3, 40.2, 30.6);
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i) {
      cairo_set_source_rgba(cr, 0.2 * i, 0.5, 1 - 0.2 * i, 0.6 + 0.08 * i);
      cairo_set_line_width(cr, 1.3 + i);
      cairo_move_to(cr, 70, 5 + 17 * i);
      cairo_curve_to(cr, 90, 20 * i, 100, 80 - 10 * i, 125, 12 + 15 * i);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    const std::vector<uint8_t> before(cairo_image_surface_get_data(layer),
                                      cairo_image_surface_get_data(layer) + size_t(stride) * h);
    const int gx = 40, gy = h - 1 - 30;  // inside the ring, from the bottom
    Color32 colour = kNew;
    if (c.sameColour) {
      ArgbRectToStraightBottomUp(before.data(), stride, h, gx, gy, 1, 1, &colour);
    }

    engine::IRect changed{1, 2, 3, 4};
    cairo_surface_t *over = nullptr, *form = nullptr;
    if (c.gap > 0) {
      GapCloseFill f;
      ASSERT_TRUE(
          f.StartFromSurface(cairo_surface_reference(layer), w, h, gx, gy, colour, c.gap, true));
      f.Join();
      ASSERT_TRUE(f.Done());
      over = f.TakeOverLayer(&changed);
      form = f.TakeDrawingForm();
      ASSERT_NE(form, nullptr);
      // The drawing form is the fill of the picture read back, premultiplied.
      std::vector<Color32> straight(size_t(w) * h);
      ArgbRectToStraightBottomUp(before.data(), stride, h, 0, 0, w, h, straight.data());
      FilterColorPass(straight.data(), straight.size());
      FillClosingGaps(straight, w, h, gx, gy, colour, c.gap);
      std::vector<uint8_t> premultiplied(size_t(w) * h * 4);
      engine::StraightBottomUpToArgb(straight.data(), w, h, premultiplied.data(), w * 4);
      cairo_surface_flush(form);
      for (int row = 0; row < h; ++row)
        ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(form) +
                                  size_t(row) * cairo_image_surface_get_stride(form),
                              &premultiplied[size_t(row) * w * 4], size_t(w) * 4),
                  0)
            << "drawing form, row " << row;
    } else {
      FloodFill f;
      f.makeDrawingForm = true;
      f.makeOverLayer = true;
      if (c.adopted) {
        ASSERT_TRUE(f.StartFromSurface(cairo_surface_reference(layer), w, h, gx, gy, colour));
      } else {
        ASSERT_TRUE(f.StartFromArgb(before.data(), stride, w, h, gx, gy, colour));
      }
      f.Join();
      ASSERT_TRUE(f.Done());
      over = f.TakeOverLayer(&changed);
      form = f.TakeDrawingForm();
    }
    ASSERT_NE(over, nullptr);
    ASSERT_NE(form, nullptr);

    // What the renderer makes: the fill's picture painted over the layer as it was.
    cairo_surface_t* want = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(want);
    const int ws = cairo_image_surface_get_stride(want);
    for (int row = 0; row < h; ++row)
      std::memcpy(cairo_image_surface_get_data(want) + size_t(row) * ws,
                  &before[size_t(row) * stride], size_t(w) * 4);
    cairo_surface_mark_dirty(want);
    cr = cairo_create(want);
    cairo_set_source_surface(cr, form, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(want);
    cairo_surface_flush(over);

    engine::IRect differs;
    const int os = cairo_image_surface_get_stride(over);
    for (int row = 0; row < h; ++row) {
      const uint8_t* got = cairo_image_surface_get_data(over) + size_t(row) * os;
      const uint8_t* exp = cairo_image_surface_get_data(want) + size_t(row) * ws;
      ASSERT_EQ(std::memcmp(got, exp, size_t(w) * 4), 0) << "row " << row;
      for (int x = 0; x < w; ++x)
        if (std::memcmp(exp + 4 * x, &before[size_t(row) * stride + 4 * size_t(x)], 4) != 0)
          differs = differs.Union({x, row, 1, 1});
    }
    EXPECT_EQ(changed, differs);
    if (c.sameColour) {
      EXPECT_TRUE(changed.empty());
    }
    if (c.opaquePaper && !c.sameColour) {
      // The inside of the ring and nothing of the lines beside it.
      EXPECT_LT(changed.right(), 62);
      EXPECT_GT(changed.x, 18);
    }
    if (!c.opaquePaper) {
      // Every partly transparent pixel of the page is drawn over again.
      EXPECT_GT(changed.right(), 100);
    }
    for (cairo_surface_t* s : {want, over, form, layer}) cairo_surface_destroy(s);
  }
}

}  // namespace
}  // namespace pomelu::fill
