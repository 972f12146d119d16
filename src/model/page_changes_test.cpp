// A page's change counter through a whole headless editor: every kind of change of what the page
// shows moves it, from the tools, the history and the page store alike, and what changes nothing
// on the page leaves it where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;
namespace fs = std::filesystem;

void Stroke(Editor& ed, float y) {
  ed.driver->Drag(0, {20, y}, {100, y}, 6);
  ed.driver->Frame();
}

TEST(PageChanges, EveryChangeOfWhatThePageShowsMovesItsCounter) {
  using Step = std::function<void(Editor&)>;
  struct Case {
    const char* name;
    Step before;  // brings the editor to where the change starts
    Step change;
    int page;  // the page whose counter is read, by its place before the change
    bool moves;
  };
  const Step nothing = [](Editor&) {};
  const Case cases[] = {
      {"an element added", nothing,
       [](Editor& ed) {
         testing::AddStroke(ed, {20, 60}, {100, 60});
       },
       0, true},
      {"a stroke drawn", nothing, [](Editor& ed) { Stroke(ed, 60); }, 0, true},
      // The stroke is listed as the finger starts moving; its step comes once it is lifted.
      {"a stroke finished",
       [](Editor& ed) {
         ed.driver->Down(0, {20, 60});
         ed.driver->Frame();
         ed.driver->Move(0, {100, 60});
         ed.driver->Frame();
       },
       [](Editor& ed) {
         ed.driver->Up(0);
         ed.driver->Frame(2);  // the finger is counted in the frame it is lifted in
       },
       0, true},
      {"a fill lands",
       [](Editor& ed) {
         ed.painter().OnBtnPaintBucketClick();
         ed.driver->Down(0, {60, 120});
         ed.driver->Frame();
         ed.driver->Up(0);
         Inside(ed).bucket.kernel.Join();
       },
       [](Editor& ed) { ed.driver->Frame(); }, 0, true},
      {"undo", [](Editor& ed) { Stroke(ed, 60); },
       [](Editor& ed) { ed.painter().OnBtnUndoClick(); }, 0, true},
      {"redo",
       [](Editor& ed) {
         Stroke(ed, 60);
         ed.painter().OnBtnUndoClick();
       },
       [](Editor& ed) { ed.painter().OnBtnRedoClick(); }, 0, true},
      {"undo with nothing to undo", nothing, [](Editor& ed) { ed.painter().OnBtnUndoClick(); }, 0,
       false},
      {"marked changed", nothing, [](Editor& ed) { ed.page().SetUpdate(true, 0); }, 0, true},
      {"its changed marks cleared", nothing, [](Editor& ed) { ed.page().SetUpdate(false, -1); }, 0,
       false},
      {"a layer's elements cleared", [](Editor& ed) { Stroke(ed, 60); },
       [](Editor& ed) { Inside(ed).ctx.CleanLayer(0, 0); }, 0, true},
      {"stored", [](Editor& ed) { Stroke(ed, 60); },
       [](Editor& ed) { Inside(ed).store.MovePageToHardware(0); }, 0, true},
      {"stored unchanged", [](Editor& ed) { ed.page().SetUpdate(false, -1); },
       [](Editor& ed) { Inside(ed).store.MovePageToHardware(0); }, 0, true},
      {"loaded",
       [](Editor& ed) {
         Stroke(ed, 60);
         Inside(ed).store.MovePageToHardware(0);
       },
       [](Editor& ed) { Inside(ed).store.LoadPage(0); }, 0, true},
      // Kept in memory after a failed background write, it comes back from there, its strokes
      // pixels of its layers.
      {"a failed background write, then loaded from the bytes kept in memory",
       [](Editor& ed) {
         Stroke(ed, 60);
         Painter& p = ed.painter();
         Inside(p).store.writeInBackground = true;
         const fs::path folder = Inside(p).store.ProjectFolder();
         fs::remove_all(folder);  // made, if at all, with the project's first file
         std::ofstream(folder) << "not a folder";
         Inside(p).store.MovePageToHardware(0);
       },
       [](Editor& ed) {
         Inside(ed).store.FinishWrites();
         Inside(ed).store.LoadPage(0);
       },
       0, true},
      {"moved back", [](Editor& ed) { ed.painter().OnBtnInsertClick(); },
       [](Editor& ed) { ed.painter().OnBtnMovePageBackClick(); }, 1, true},
      {"duplicated: the original, stored for the copy", [](Editor& ed) { Stroke(ed, 60); },
       [](Editor& ed) { ed.painter().OnBtnDuplicatePageClick(); }, 0, true},
      {"frames without a change", [](Editor& ed) { Stroke(ed, 60); },
       [](Editor& ed) { ed.driver->Frame(3); }, 0, false},
      {"a stroke on the page after it",
       [](Editor& ed) {
         ed.painter().OnBtnInsertClick();
         ed.driver->Frame(2);
       },
       [](Editor& ed) { Stroke(ed, 60); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    ed.driver->Frame();
    c.before(ed);
    const auto& list = Inside(ed).ctx.PageList;
    ASSERT_LT(size_t(c.page), list.size());
    const PageObj& page = *list[size_t(c.page)];
    const uint64_t before = page.changes();
    c.change(ed);
    ASSERT_TRUE(Inside(ed).ctx.HasPage(&page));
    EXPECT_EQ(page.changes() != before, c.moves) << before << " -> " << page.changes();
  }
}

}  // namespace
}  // namespace pomelu
