// The pen and eraser mode button, the size sliders and the custom colour list with its file,
// through the editor on a small headless screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/test_support.h"

namespace pomelu {
namespace {

using engine::Color;
using engine::Color32;
using testing::Editor;

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::filesystem::path ColorFile(Editor& ed) {
  return ed.root.path() / "app_info.data";
}

std::vector<Color32> Queue(Editor& ed) {
  return {Inside(ed).pen.custom_color_queue.begin(), Inside(ed).pen.custom_color_queue.end()};
}

// The mode button's picture and the two buttons of the tool slot, which follow the pen at the
// end of each frame.
struct ModeButtons {
  explicit ModeButtons(Editor& ed) {
    engine::Scene& s = ed.engine->scene();
    penColor = s.FindAny("Btn_PenColor");
    eraseSize = s.FindAny("Btn_EraseSize");
    image = s.FindAny("Btn_Erase")->Find("Icon")->GetComponent<engine::Image>();
  }
  engine::SceneObject* penColor;
  engine::SceneObject* eraseSize;
  engine::Image* image;
};

TEST(Pen, EraserStrokeTakesTheEraserPenAndTurningItOffRestoresThePen) {
  Editor ed;
  ModeButtons ui(ed);
  Painter& p = ed.painter();
  Inside(p).pen.line_color = {0, 0, 1, 1};
  p.OnPenSizeChanged(0.2f);
  const Color pen = Inside(p).pen.line_color;
  const float penWidth = Inside(p).pen.line_width;
  Inside(p).pen.eraser_color = {1, 0, 0, 1};
  ed.driver->Drag(0, {60, 100}, {60, 140}, 4);  // something to erase

  ASSERT_TRUE(ed.driver->Call("OnBtnEraseClick"));
  EXPECT_TRUE(Inside(p).pen.erase_flag);
  ed.driver->Frame();
  EXPECT_EQ(ui.image->resourcePath(), "Img/UI/paint");
  EXPECT_FALSE(ui.penColor->activeSelf());
  EXPECT_TRUE(ui.eraseSize->activeSelf());
  ed.driver->Drag(0, {20, 120}, {100, 120}, 10);
  ASSERT_EQ(ed.page().elements.size(), 2u);
  auto* stroke = ed.page().elements[1]->GetComponent<engine::PolylineRenderer>();
  EXPECT_EQ(stroke->startColor(), Inside(p).pen.eraser_color);
  EXPECT_EQ(stroke->startWidth(), Inside(p).pen.eraser_width);
  EXPECT_TRUE(stroke->erases);
  // It takes the blue away to nothing, whatever the eraser's colour.
  EXPECT_EQ(ed.LayerPixel(0, 60, 120), (Color32{0, 0, 0, 0}));
  EXPECT_EQ(ed.LayerPixel(0, 60, 135), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(ed.page().commandPool->ToUndoCommandCount(), 2);

  ASSERT_TRUE(ed.driver->Call("OnBtnEraseClick"));
  EXPECT_FALSE(Inside(p).pen.erase_flag);
  EXPECT_EQ(Inside(p).pen.line_color, pen);
  EXPECT_EQ(Inside(p).pen.line_width, penWidth);
  ed.driver->Frame();
  EXPECT_EQ(ui.image->resourcePath(), "Img/UI/erase");
  EXPECT_TRUE(ui.penColor->activeSelf());
  EXPECT_FALSE(ui.eraseSize->activeSelf());
  ed.driver->Drag(0, {20, 60}, {100, 60}, 10);
  EXPECT_EQ(ed.LayerPixel(0, 60, 60), (Color32{0, 0, 255, 255}));
}

TEST(Pen, ModeButtonLeadsBackToThePenFromEveryToolAndDoesNothingDuringPlay) {
  struct Case {
    State state;
    bool erasing;
    State after;
    bool eraseAfter;
  };
  const Case cases[] = {
      {State::play, false, State::play, false},
      {State::play, true, State::play, true},
      {State::paintBucket, true, State::stop, false},
      {State::drawRectangle, true, State::stop, false},
      {State::drawCircle, true, State::stop, false},
      {State::drawStraightLine, true, State::stop, false},
      {State::drawStraightLine, false, State::stop, false},  // nothing saved: the pen stays
      {State::stop, false, State::stop, true},
      {State::stop, true, State::stop, false},
      {State::select, false, State::select, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state) * 10 + c.erasing);
    Editor ed;
    Painter& p = ed.painter();
    const Color pen = Inside(p).pen.line_color;
    if (c.erasing) p.OnBtnEraseClick();  // from stop: the eraser, with the pen saved
    Inside(p).ctx.gameState.state = c.state;
    Inside(p).pen.paintBucket_flag = c.state == State::paintBucket;
    p.OnBtnEraseClick();
    EXPECT_EQ(Inside(p).ctx.gameState.state, c.after);
    EXPECT_EQ(Inside(p).pen.erase_flag, c.eraseAfter);
    EXPECT_EQ(Inside(p).pen.line_color, c.eraseAfter ? Inside(p).pen.eraser_color : pen);
    if (c.after == State::stop) {
      EXPECT_FALSE(Inside(p).pen.paintBucket_flag);
    }
  }
}

TEST(Pen, SliderWidths) {
  Editor ed;
  Painter& p = ed.painter();
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width,
                  0.1f * 0.095f + 0.005f);  // the pen-size slider at start-up
  p.OnPenSizeChanged(0);
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.005f);
  p.OnPenSizeChanged(1);
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.1f);
  const float eraser = Inside(p).pen.eraser_width;
  EXPECT_NE(eraser, 0.1f);
  ASSERT_TRUE(ed.driver->Call("OnEraseSizeChanged", {0.5f}));
  EXPECT_FLOAT_EQ(Inside(p).pen.line_width, 0.0525f);
  EXPECT_FLOAT_EQ(Inside(p).pen.eraser_width, 0.0525f);
}

TEST(Pen, TenCustomColoursLeaveTheLastNineOldestFirst) {
  Editor ed;
  Painter& p = ed.painter();
  for (int i = 1; i <= 10; ++i)
    ASSERT_TRUE(ed.driver->Call("SetCurrentColor", {i, 2 * i, 3 * i, 255 - i}));
  EXPECT_EQ(Inside(p).pen.line_color, Color::FromColor32({10, 20, 30, 245}));

  std::vector<uint8_t> expected = {9, 0, 0, 0};
  std::vector<Color32> queue;
  for (int i = 2; i <= 10; ++i) {
    Color32 c{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(255 - i)};
    queue.push_back(c);
    expected.insert(expected.end(), {c.r, c.g, c.b, c.a});
  }
  EXPECT_EQ(Queue(ed), queue);
  ed.driver->WaitForBackgroundWork();            // the file is written beside the frames
  EXPECT_EQ(ReadFile(ColorFile(ed)), expected);  // 40 bytes

  // The panel's stack has the newest on top; the list is unchanged by asking.
  auto stack = p.GetCustomColor32Stack();
  ASSERT_EQ(stack.size(), 9u);
  EXPECT_EQ(stack.top(), queue.back());
  EXPECT_EQ(Queue(ed), queue);

  // The next start reads the same list back.
  Inside(p).pen.custom_color_queue.clear();
  p.ReadCustomColors();
  EXPECT_EQ(Queue(ed), queue);
}

TEST(Pen, ColourChosenInThePaintBucketBecomesTheFillColourAndIsListed) {
  Editor ed;
  Painter& p = ed.painter();
  const Color pen = Inside(p).pen.line_color;
  Inside(p).ctx.gameState.state = State::paintBucket;
  const Color32 c{200, 100, 50, 255};
  p.SetCurrentColor(c);
  EXPECT_EQ(Inside(p).pen.paintBucket_color, Color::FromColor32(c));
  EXPECT_EQ(Inside(p).pen.line_color, pen);
  EXPECT_EQ(Queue(ed), std::vector<Color32>{c});
  ed.driver->WaitForBackgroundWork();
  EXPECT_EQ(ReadFile(ColorFile(ed)), (std::vector<uint8_t>{1, 0, 0, 0, 200, 100, 50, 255}));
}

TEST(Pen, ReadingTheColourFileKeepsWhatCouldBeRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;  // empty: no file
    std::vector<Color32> read;
  };
  std::vector<uint8_t> twelve = {12, 0, 0, 0};
  std::vector<Color32> allTwelve;
  for (int i = 0; i < 12; ++i) {
    twelve.insert(twelve.end(), {uint8_t(i), 0, 0, 255});
    allTwelve.push_back({uint8_t(i), 0, 0, 255});
  }
  const Case cases[] = {
      {"first start, no file", {}, {}},
      {"count beyond the data",
       {5, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9},
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"truncated count", {3, 0}, {}},
      {"negative count", {0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}, {}},
      // Reading keeps every colour, in file order; only a new choice drops the oldest.
      {"more than nine listed", twelve, allTwelve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    if (!c.file.empty()) WriteFile(ColorFile(ed), c.file);
    ed.painter().ReadCustomColors();
    EXPECT_EQ(Queue(ed), c.read);
    EXPECT_EQ(ed.painter().GetCustomColor32Stack().size(), c.read.size());
    // The next choice writes a sound file of what is listed.
    ed.painter().SetCurrentColor({7, 7, 7, 7});
    ed.driver->WaitForBackgroundWork();
    std::vector<uint8_t> after = ReadFile(ColorFile(ed));
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after.size(), 4 + 4 * size_t(after[0]));
    EXPECT_EQ(after[0], std::min<size_t>(c.read.size() + 1, 9));
    if (c.read.size() >= 9) {  // the newest eight that were read, then the new choice
      std::vector<Color32> kept(c.read.end() - 8, c.read.end());
      kept.push_back({7, 7, 7, 7});
      EXPECT_EQ(Queue(ed), kept);
    }
  }
}

TEST(Pen, ColourTakesEffectWhenTheFileCannotBeWritten) {
  Editor ed;
  Painter& p = ed.painter();
  p.SetCurrentColor({1, 2, 3, 255});
  // A folder where the file should be: it cannot be replaced.
  std::filesystem::path blocked = ed.root.path() / "blocked";
  std::filesystem::create_directories(blocked / "app_info.data");
  Inside(p).ctx.gameInfo->storeRootFile = blocked.string();
  p.SetCurrentColor({4, 5, 6, 255});
  ed.driver->WaitForBackgroundWork();
  EXPECT_EQ(Inside(p).pen.line_color, Color::FromColor32({4, 5, 6, 255}));
  EXPECT_EQ(Queue(ed), (std::vector<Color32>{{1, 2, 3, 255}, {4, 5, 6, 255}}));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "app_info.data"));

  // A storage root that does not exist yet: nothing is written and no folder is made.
  Inside(p).ctx.gameInfo->storeRootFile = (ed.root.path() / "missing").string();
  p.SetCurrentColor({8, 9, 10, 255});
  ed.driver->WaitForBackgroundWork();
  EXPECT_EQ(Inside(p).pen.line_color, Color::FromColor32({8, 9, 10, 255}));
  EXPECT_EQ(Queue(ed).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(ed.root.path() / "missing"));
}

}  // namespace
}  // namespace pomelu
