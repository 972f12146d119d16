// The page window through a whole headless editor, with pages written in the background: the
// page behind the current one is always the page before it, whatever the order in which earlier
// writes finish, on an idle machine and under load, with deterministic frames and with frames
// that run on beside the writes as in a window.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

// Busy threads on every core but one, for as long as it lives.
class CpuLoad {
 public:
  explicit CpuLoad(bool on) {
    const unsigned n = on ? std::max(1u, std::thread::hardware_concurrency()) : 0;
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        unsigned long x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 3 + 1;
        sink_ += x;
      });
  }
  ~CpuLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sink_{0};
  std::vector<std::thread> threads_;
};

// Every page that shows is one of the window: the current page where the current page stands,
// the page before it where the page behind stands, and nothing else anywhere in sight.
void ExpectOnlyTheWindowShows(Painter& p, const std::string& when) {
  const EditorContext& c = Inside(p).ctx;
  for (int i = 0; i < int(c.PageList.size()); ++i) {
    const PageObj& page = *c.PageList[i];
    if (!page.shown()) continue;
    const engine::Vec3 at = page.container()->position();
    if (at == GameInfo::CurrentPageOffset) {
      EXPECT_EQ(i, c.cur_p) << when << ": page " << i + 1 << " stands where the current one does";
    } else if (at == GameInfo::LastPageOffset) {
      EXPECT_EQ(i, c.cur_p - 1) << when << ": page " << i + 1 << " stands behind page "
                                << c.cur_p + 1;
    }
  }
}

struct GhostCase {
  const char* name;
  int gap;      // frames between the steps
  bool settle;  // frames wait for the background work (deterministic) or run on beside it
  bool cpuLoad;
};

const GhostCase kGhostCases[] = {
    {"steps in one frame", 0, true, false},
    {"a frame apart", 1, true, false},
    {"two frames apart", 2, true, false},
    {"under load", 1, true, true},
    {"frames beside the writes", 1, false, false},
    {"frames beside the writes, in one frame", 0, false, false},
    {"frames beside the writes, under load", 1, false, true},
};

TEST(PageWindow, ThePageBehindIsAlwaysThePageBeforeTheCurrentOne) {
  for (const GhostCase& c : kGhostCases) {
    SCOPED_TRACE(c.name);
    CpuLoad load(c.cpuLoad);
    Editor ed;
    Painter& p = ed.painter();
    auto& d = *ed.driver;
    Inside(p).store.writeInBackground = true;
    d.SetWaitForBackgroundWork(c.settle);
    auto step = [&](const char* op) {
      ASSERT_TRUE(d.Call(op));
      ExpectOnlyTheWindowShows(p, std::string("at ") + op);
      d.Frame(c.gap);
      ExpectOnlyTheWindowShows(p, std::string("after ") + op);
    };
    step("OnBtnInsertClick");
    step("OnBtnInsertClick");
    step("OnBtnPreviousClick");
    step("OnBtnPreviousClick");
    ASSERT_EQ(Inside(p).ctx.cur_p, 0);
    d.Drag(0, {20, 120}, {100, 120}, 6);
    d.Frame(c.gap);
    step("OnBtnNextClick");
    step("OnBtnNextClick");
    // A turn whose page is still being read lands a frame or two later.
    for (int i = 0; i < 30; ++i) {
      d.Frame();
      ExpectOnlyTheWindowShows(p, "later");
      if (!c.settle) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    d.WaitForBackgroundWork();
    d.Frame(2);
    ASSERT_EQ(Inside(p).ctx.cur_p, 2);
    // Behind page 3 stands the empty page 2: white paper where page 1 has its stroke.
    auto& behind = *Inside(p).ctx.cameraList.at(1)->targetTexture();
    EXPECT_EQ(behind.GetPixel(60, 120).a, 0);
    const auto screen = d.ScreenPixels();
    const engine::Color32 paper = screen.at(size_t(120) * 120 + 60);
    EXPECT_EQ(paper.r, 255);
    EXPECT_EQ(paper.g, 255);
    EXPECT_EQ(paper.b, 255);
    Inside(p).store.FinishWrites();
  }
}

// A turn whose pages are stored and not yet read is held in frames that run on beside the reads,
// as in a window: until it lands the current page stays shown with its own number, nothing else
// shows, and it lands on the page the turns made meanwhile lead to, its pages placed from their
// reads.
TEST(PageWindow, AHeldTurnKeepsThePageShownAndItsNumberTogetherUntilItLands) {
  struct Case {
    const char* name;
    std::vector<void (*)(Painter&)> turns;  // all in one frame, from the last of five pages
    int heldAt;                             // the current page right after them
    int lands;
  } const cases[] = {
      {"a jump to the first page", {[](Painter& p) { p.JumpToPage(0); }}, 4, 0},
      {"a jump, then a turn forward",
       {[](Painter& p) { p.JumpToPage(0); }, [](Painter& p) { p.OnBtnNextClick(); }},
       4,
       1},
      // The first lands at once: its page behind was read ahead.
      {"three turns back",
       {[](Painter& p) { p.OnBtnPreviousClick(); }, [](Painter& p) { p.OnBtnPreviousClick(); },
        [](Painter& p) { p.OnBtnPreviousClick(); }},
       3,
       1},
      {"a jump, then back to the page it left",
       {[](Painter& p) { p.JumpToPage(1); }, [](Painter& p) { p.JumpToPage(4); }},
       4,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    Painter& p = ed.painter();
    auto& d = *ed.driver;
    Inside(p).store.writeInBackground = true;
    for (int i = 0; i < 4; ++i) {
      p.OnBtnInsertClick();
      d.Drag(0, {20, 40.0f + 30 * i}, {100, 40.0f + 30 * i}, 6);
      d.Frame(3);
    }
    d.Frame(3);
    const EditorContext& ctx = Inside(p).ctx;
    ASSERT_EQ(ctx.cur_p, 4);
    Inside(p).store.readAheadsTaken = 0;
    d.SetWaitForBackgroundWork(false);
    for (auto turn : c.turns) turn(p);
    EXPECT_EQ(ctx.cur_p, c.heldAt) << "the turn is held until its reads are in";
    ExpectOnlyTheWindowShows(p, "at the turns");
    for (int i = 0; i < 500 && (Inside(p).pages.TurnHeld() || ctx.cur_p == c.heldAt); ++i) {
      d.Frame();
      ExpectOnlyTheWindowShows(p, "while held");
      EXPECT_EQ(ed.scene.pageLabel->text(), std::to_string(ctx.cur_p + 1));
      EXPECT_TRUE(ctx.currentPage->shown());
      if (c.lands == 4) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d.SetWaitForBackgroundWork(true);
    d.Frame(2);
    EXPECT_FALSE(Inside(p).pages.TurnHeld());
    EXPECT_EQ(ctx.cur_p, c.lands);
    ExpectOnlyTheWindowShows(p, "landed");
    EXPECT_EQ(ed.scene.pageLabel->text(), std::to_string(c.lands + 1));
    // Every stored page of the window came from a read made beside the frames.
    if (c.lands != 4) {
      EXPECT_GT(Inside(p).store.readAheadsTaken, 0);
    }
    Inside(p).store.FinishWrites();
  }
}

}  // namespace
}  // namespace pomelu
