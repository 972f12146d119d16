// The page window; see page_window.h. Main thread only.
#include "projects/page_window.h"

#include <vector>

#include "projects/page_store.h"

namespace pomelu::projects {

namespace {

// The page window proper. It takes the editor's parts, not the SaveProject object: opening a
// project replaces the window object while a window started earlier may still be waiting.
//
// It works in two parts. First, in the call that starts it, the window itself: the current page
// and the one before it are made live and put in place, and every other live page leaves sight
// at once. Then the pages outside the window are put away one by one; a store may have to wait
// frames for an earlier write, and meanwhile the user may turn pages again and start another
// window. So each page is named by its object, not its place, and asked afresh after every wait
// whether it is still outside the window: a page that came back into a later window is never put
// away by an earlier one, and the page behind is always the page before the current one.
// The stored pages that a turn from `cur` by one page in either direction brings into the
// window: the page after it (the next current page) and the page two before it (the next page
// behind). The page before it is live already.
std::vector<int> NextTurnsPages(int cur) {
  return {cur + 1, cur - 2};
}

engine::Routine ShowPageWindow(EditorContext& p, PageStore& store) {
  auto valid = [&p](int i) { return i >= 0 && i < int(p.PageList.size()); };
  if (!valid(p.cur_p)) {
    co_await engine::NextFrame{};
    co_return;
  }
  std::vector<const PageObj*> away;
  for (int i = 0; valid(i); ++i) {
    PageObj& page = *p.PageList[i];
    if (i == p.cur_p - 1) {
      if (page.isEmpty) store.LoadPage(i);
      EditorContext::MoveToLastPageCam(page);
      page.container()->SetActive(true);
    } else if (i == p.cur_p) {
      if (page.isEmpty) store.LoadPage(i);
      p.currentPage = &page;
      page.currLayerId = p.currentLayerId;
      EditorContext::MoveToCurrentPageCam(page);
      page.container()->SetActive(true);
    } else if (!page.isEmpty && i != store.cur_saveing_page) {
      // Out of sight until it is stored (or for good, when its store fails).
      EditorContext::MoveToHidePageCam(page);
      // A page a finger still draws on stays live, so that its element is finished whole and
      // undoable there; a later window puts it away.
      if (&page == p.gesturePage) continue;
      page.container()->SetActive(false);
      away.push_back(&page);
    }
  }
  // The pages a turn brings in next are read beside the frames from now on, so that the turn
  // only places their pictures: the page after the current one for a turn forward, the page two
  // before it (the next page behind) for a turn back. Asked again below: one may still be live
  // or being written.
  store.ReadAheadPages(NextTurnsPages(p.cur_p));
  // The place of `page` now, or -1 once it is no page of the project.
  auto indexOf = [&p](const PageObj* page) {
    for (int i = 0; i < int(p.PageList.size()); ++i)
      if (p.PageList[i].get() == page) return i;
    return -1;
  };
  auto outside = [&](const PageObj* page) {
    const int i = indexOf(page);
    return i >= 0 && i != p.cur_p && i != p.cur_p - 1 && !page->isEmpty && page != p.gesturePage &&
           i != store.cur_saveing_page;
  };
  for (const PageObj* page : away) {
    // An earlier write is finished first; the frames go on meanwhile.
    if (store.writing()) co_await engine::WaitUntil{[&store] { return !store.writing(); }};
    if (!outside(page)) continue;
    bool stored = false;
    co_await store.StorePageAndWait(indexOf(page), &stored);
    if (!stored && outside(page)) {
      // The store failed: the page stays live, with everything drawn on it, but out of sight,
      // so it does not cover the pages shown now. A later window tries again.
      PageObj& live = *p.PageList[size_t(indexOf(page))];
      EditorContext::MoveToHidePageCam(live);
      live.container()->SetActive(false);
    }
  }
  if (valid(p.cur_p)) store.ReadAheadPages(NextTurnsPages(p.cur_p));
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
