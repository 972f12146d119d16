// The pages read ahead for a turn through a whole headless editor: whatever happens to a page
// read ahead between its read and the turn (a stroke on it, a page operation next to the current
// page and its undo, turns and jumps that come before the last one landed), the pages shown after
// the turns are pixel for pixel those of an editor that reads every page fresh, and a turn
// forward, a turn back and a jump take the reads. Below
// the window, a read is taken only by the page it was made for and only while its files read as
// they did.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/test_support.h"
#include "engine/render/surface_pool.h"
#include "format/picture_bytes.h"
#include "projects/page_store.h"

namespace pomelu {
namespace {

using testing::Editor;

void Settle(Editor& ed) {
  for (int i = 0; i < 2000 && (Inside(ed).ctx.isSaveingPage || Inside(ed).store.writing() ||
                               ed.state() != State::stop);
       ++i)
    ed.driver->Frame();
  ed.driver->Frame(3);
}

// A stroke on each layer of the current page, at a height of its own.
void DrawOn(Editor& ed, int n) {
  const float y = 30.0f + 37 * (n % 5);
  ed.driver->Drag(0, {15, y}, {105, y + 20}, 6);
  ed.driver->Frame(2);
  testing::AddStroke(ed, {20, y + 50}, {90, y + 10}, {0, 0, 1, 0.5f}, 0.2f, 1);
  ed.driver->Frame(2);
}

// What the editor shows and holds once the case has run: the screen, and every layer picture of
// the pages in the window.
struct Outcome {
  int cur = -1;
  std::vector<engine::Color32> screen;
  std::vector<std::vector<engine::Color32>> layers;
  int taken = 0;
};

using Step = std::function<void(Editor&)>;

Outcome RunCase(bool readAhead, const std::vector<Step>& steps) {
  Editor ed;
  Painter& p = ed.painter();
  Inside(p).store.writeInBackground = true;
  Inside(p).store.readAhead = readAhead;
  // Five pages drawn on, then back to the second.
  for (int i = 0; i < 5; ++i) {
    if (i) p.OnBtnInsertClick(), Settle(ed);
    DrawOn(ed, i);
  }
  for (int i = 0; i < 3; ++i) p.OnBtnPreviousClick(), Settle(ed);
  for (const Step& s : steps) s(ed);
  Settle(ed);
  Outcome o;
  const EditorContext& c = Inside(p).ctx;
  o.cur = c.cur_p;
  o.screen = ed.driver->ScreenPixels();
  for (int i : {c.cur_p - 1, c.cur_p}) {
    if (i < 0) continue;
    for (auto& layer : c.PageList[size_t(i)]->layers) o.layers.push_back(layer.texture->pixels());
  }
  o.taken = Inside(p).store.readAheadsTaken;
  return o;
}

Step Next() {
  return [](Editor& ed) { ed.painter().OnBtnNextClick(), Settle(ed); };
}
Step Previous() {
  return [](Editor& ed) { ed.painter().OnBtnPreviousClick(), Settle(ed); };
}
Step Undo() {
  return [](Editor& ed) { ed.painter().OnBtnUndoClick(), Settle(ed); };
}
// From here on only the turns after it count as taking a read.
Step CountFromHere() {
  return [](Editor& ed) { Inside(ed).store.readAheadsTaken = 0; };
}
Step Call(void (Painter::*op)()) {
  return [op](Editor& ed) { (ed.painter().*op)(), Settle(ed); };
}

TEST(PageReadAhead, TheTurnShowsWhatAFreshReadShows) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool takesTheRead;  // a turn after the last CountFromHere takes a read ahead
  } const cases[] = {
      {"a turn forward", {Next()}, true},
      {"two turns forward", {Next(), Next()}, true},
      // From the fourth page back to the third: the page behind it, two before the page turned
      // from, was read ahead.
      {"a turn back", {Next(), Next(), CountFromHere(), Previous()}, true},
      // Neither page of the window at the last page was read ahead: the jump waits for both.
      {"a jump to a far page",
       {CountFromHere(), [](Editor& ed) { ed.painter().JumpToPage(4), Settle(ed); }},
       true},
      {"two turns back quickly",
       {Next(), Next(), CountFromHere(),
        [](Editor& ed) { ed.painter().OnBtnPreviousClick(), ed.painter().OnBtnPreviousClick(); }},
       true},
      {"a jump, then a turn back before it landed",
       {CountFromHere(),
        [](Editor& ed) { ed.painter().JumpToPage(4), ed.painter().OnBtnPreviousClick(); }},
       true},
      // The page turned away from is written first, then read ahead.
      {"a turn back and forward", {Previous(), Next()}, true},
      {"two turns in one frame",
       {[](Editor& ed) { ed.painter().OnBtnNextClick(), ed.painter().OnBtnNextClick(); }, Next()},
       true},
      {"a jump of two pages", {[](Editor& ed) { ed.painter().JumpToPage(3), Settle(ed); }}, true},
      // The page ahead drawn on after it was read: its read is stale.
      {"a stroke on the page ahead",
       {Next(), [](Editor& ed) { DrawOn(ed, 7); }, Previous(), Next()},
       true},
      {"a page inserted after the current one", {Call(&Painter::OnBtnInsertClick), Next()}, false},
      {"the current page deleted", {Call(&Painter::OnBtnDeleteClick), Next()}, false},
      {"the current page moved forward",
       {Call(&Painter::OnBtnMovePageForwardClick), Next()},
       false},
      {"the current page moved back", {Call(&Painter::OnBtnMovePageBackClick), Next()}, false},
      {"a delete undone", {Call(&Painter::OnBtnDeleteClick), Undo(), Next()}, false},
      {"a move forward undone", {Call(&Painter::OnBtnMovePageForwardClick), Undo(), Next()}, false},
      // The page ahead gets a stroke, is moved back before the current page and the move is
      // undone: the page ahead again, with that stroke.
      {"a stroke on the page ahead, moved back and the move undone",
       {Next(), [](Editor& ed) { DrawOn(ed, 8); }, Call(&Painter::OnBtnMovePageBackClick), Undo(),
        Previous(), Next()},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome fresh = RunCase(false, c.steps);
    const Outcome ahead = RunCase(true, c.steps);
    EXPECT_EQ(fresh.taken, 0);
    if (c.takesTheRead) {
      EXPECT_GT(ahead.taken, 0);
    }
    EXPECT_EQ(ahead.cur, fresh.cur);
    ASSERT_EQ(ahead.layers.size(), fresh.layers.size());
    for (size_t k = 0; k < fresh.layers.size(); ++k)
      EXPECT_TRUE(ahead.layers[k] == fresh.layers[k]) << "layer picture " << k << " differs";
    EXPECT_TRUE(ahead.screen == fresh.screen) << "the screen differs";
  }
}

// Left alone, the editor lets the pages read ahead go; a press reads them again before its
// release turns, and a turn by the keys, which comes with no press, is held until they are in.
TEST(PageReadAhead, IsLetGoWhileNobodyTouchesAndReadAgainAtTheNextPress) {
  Editor ed;
  Painter& p = ed.painter();
  auto& d = *ed.driver;
  projects::PageStore& store = Inside(p).store;
  store.writeInBackground = true;
  for (int i = 0; i < 5; ++i) {
    if (i) p.OnBtnInsertClick(), Settle(ed);
    DrawOn(ed, i);
  }
  for (int i = 0; i < 2; ++i) p.OnBtnPreviousClick(), Settle(ed);
  ASSERT_EQ(Inside(p).ctx.cur_p, 2);
  const size_t both = store.readAheadBytes();  // the pages after it and two before it
  EXPECT_GT(both, 0u);
  const int idleFrames = int(projects::PageStore::kReadAheadIdleSeconds / 0.01) + 5;
  d.Frame(idleFrames);
  EXPECT_EQ(store.readAheadBytes(), 0u);

  // A press on the top bar, which draws nothing: the reads are back before the release.
  d.Down(0, {60, 235});
  d.Frame();
  EXPECT_EQ(store.readAheadBytes(), both);
  d.Up(0);
  d.Frame();
  store.readAheadsTaken = 0;
  p.OnBtnNextClick();
  EXPECT_EQ(Inside(p).ctx.cur_p, 3) << "the turn found its page read and was not held";
  EXPECT_EQ(store.readAheadsTaken, 1);
  Settle(ed);

  d.Frame(idleFrames);
  EXPECT_EQ(store.readAheadBytes(), 0u);
  ASSERT_TRUE(d.Key("left"));
  Settle(ed);
  EXPECT_EQ(Inside(p).ctx.cur_p, 2);
  EXPECT_FALSE(Inside(p).pages.TurnHeld());
  EXPECT_GE(store.readAheadsTaken, 2);
  store.FinishWrites();
}

// Two stored pages, a layer of each filled with a colour of its own; page 0 is read ahead.
TEST(PageReadAhead, IsTakenOnlyByItsPageWhileItsFilesReadTheSame) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(Editor&, const fs::path&quarter)> before, after;  // around the read
    int load;                                                            // the place loaded then
    bool taken;                                                          // from the read ahead
  } const cases[] = {
      {"the page read ahead", nullptr, nullptr, 0, true},
      // Pages that moved without a window in between: the page now at 0 is the other one.
      {"another page at its place", nullptr,
       [](Editor& ed, const fs::path&) {
         auto& list = Inside(ed).ctx.PageList;
         std::swap(list[0], list[1]);
       },
       0, false},
      // A file away while it was read (a page operation's files being put back) and back before
      // the load: read again, not shown damaged.
      {"a quarter missing while it was read",
       [](Editor&, const fs::path& q) { fs::rename(q, q.string() + ".away"); },
       [](Editor&, const fs::path& q) { fs::rename(q.string() + ".away", q); }, 0, false},
  };
  const engine::Color32 colours[] = {{200, 10, 10, 255}, {10, 10, 200, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    projects::PageStore& store = Inside(p).store;
    for (int i = 0; i < 2; ++i) {
      if (i) p.OnBtnInsertClick(), Settle(ed);
      ed.page().layers[0].texture->Fill(colours[i]);
      ed.page().layers[0].texture->Apply();
    }
    std::vector<const PageObj*> pages;
    for (int i = 0; i < 2; ++i) {
      pages.push_back(Inside(p).ctx.PageList[size_t(i)].get());
      store.MovePageToHardware(i);
      ASSERT_TRUE(pages.back()->isEmpty);
    }
    const fs::path quarter =
        store.ProjectFolder() / QuarterFileName(pages[0]->layers[0].picName, 2);
    if (c.before) c.before(ed, quarter);
    // The read maps memory of its own: the kept picture memory stays for the frames' pictures
    // (a turn that found it taken mapped fresh memory inside its frame).
    const auto pool = engine::surface_pool::counts();
    store.ReadAheadPages({0});
    EXPECT_EQ(engine::surface_pool::counts().reused, pool.reused);
    ed.driver->Frame();  // the headless frame waits for the read
    if (c.after) c.after(ed, quarter);

    EXPECT_TRUE(store.LoadPage(c.load));
    EXPECT_EQ(store.readAheadsTaken, c.taken ? 1 : 0);
    const PageObj& loaded = *Inside(p).ctx.PageList[size_t(c.load)];
    const engine::Color32 want = colours[&loaded == pages[0] ? 0 : 1];
    const auto& px = loaded.layers[0].texture->pixels();
    EXPECT_EQ(std::count(px.begin(), px.end(), want), long(px.size()));
  }
}

}  // namespace
}  // namespace pomelu
