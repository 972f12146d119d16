// The page window; see save_project.h. Main thread only.
#include "projects/page_window.h"

#include "editor/painter.h"

namespace pomelu {

namespace {

// The page window proper. It takes the editor, not the SaveProject object: opening a project
// replaces Painter::saveProject while a window started earlier may still be waiting.
engine::Routine ShowPageWindow(Painter& p) {
  auto valid = [&p](int i) { return i >= 0 && i < int(p.PageList.size()); };
  if (valid(p.cur_p)) {
    // The page count and cur_p are read afresh at every step: a store may span frames.
    for (int i = 0; valid(i); ++i) {
      if (i != p.cur_saveing_page && i != p.cur_p && i != p.cur_p - 1 && !p.PageList[i]->isEmpty) {
        bool stored = false;
        co_await p.StorePageAndWait(i, &stored);
        if (!stored && valid(i) && !p.PageList[i]->isEmpty && i != p.cur_p && i != p.cur_p - 1) {
          // The store failed: the page stays live, with everything drawn on it, but out of
          // sight, so it does not cover the pages shown now. A later window tries again.
          PageObj& page = *p.PageList[i];
          p.MoveToHidePageCam(page);
          page.container()->SetActive(false);
        }
        if (!valid(i)) break;
      }
      PageObj& page = *p.PageList[i];
      if (i == p.cur_p - 1) {
        if (page.isEmpty) p.LoadPage(i);
        p.MoveToLastPageCam(page);
        page.container()->SetActive(true);
      }
      if (i == p.cur_p) {
        if (page.isEmpty) p.LoadPage(i);
        p.currentPage = &page;
        page.currLayerId = p.currentLayerId;
        p.MoveToCurrentPageCam(page);
        page.container()->SetActive(true);
      }
    }
  }
  co_await engine::NextFrame{};
}

}  // namespace

engine::Routine SaveProject::ShowPage() {
  co_await engine::NextFrame{};
}

engine::Routine SaveProject105::ShowPage() {
  return ShowPageWindow(*painter);
}

}  // namespace pomelu
