// The page window; see page_window.h. Main thread only.
#include "projects/page_window.h"

#include "projects/page_store.h"

namespace pomelu::projects {

namespace {

// The page window proper. It takes the editor's parts, not the SaveProject object: opening a
// project replaces the window object while a window started earlier may still be waiting.
engine::Routine ShowPageWindow(EditorContext& p, PageStore& store) {
  auto valid = [&p](int i) { return i >= 0 && i < int(p.PageList.size()); };
  if (valid(p.cur_p)) {
    // The page count and cur_p are read afresh at every step: a store may span frames.
    for (int i = 0; valid(i); ++i) {
      if (i != store.cur_saveing_page && i != p.cur_p && i != p.cur_p - 1 &&
          !p.PageList[i]->isEmpty) {
        bool stored = false;
        co_await store.StorePageAndWait(i, &stored);
        if (!stored && valid(i) && !p.PageList[i]->isEmpty && i != p.cur_p && i != p.cur_p - 1) {
          // The store failed: the page stays live, with everything drawn on it, but out of
          // sight, so it does not cover the pages shown now. A later window tries again.
          PageObj& page = *p.PageList[i];
          EditorContext::MoveToHidePageCam(page);
          page.container()->SetActive(false);
        }
        if (!valid(i)) break;
      }
      PageObj& page = *p.PageList[i];
      if (i == p.cur_p - 1) {
        if (page.isEmpty) store.LoadPage(i);
        EditorContext::MoveToLastPageCam(page);
        page.container()->SetActive(true);
      }
      if (i == p.cur_p) {
        if (page.isEmpty) store.LoadPage(i);
        p.currentPage = &page;
        page.currLayerId = p.currentLayerId;
        EditorContext::MoveToCurrentPageCam(page);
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
  return ShowPageWindow(*ctx_, *store_);
}

}  // namespace pomelu::projects
