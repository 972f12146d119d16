// Page navigation; see page_navigation.h. Main thread only.
#include "projects/page_navigation.h"

#include <algorithm>

#include "projects/page_store.h"

namespace pomelu::projects {

namespace {
const char* TurnOperation(int dir) {
  return dir != 0 ? "OnBtnPreviousClick" : "OnBtnNextClick";
}
}  // namespace

bool PageNavigator::PageOperationsRefused() const {
  return ctx_.play_flag || ctx_.isSaveingPage;
}

void PageNavigator::OnBtnPreviousClick() {
  if (PageOperationsRefused()) return;
  ctx_.cur_p = std::max(ctx_.cur_p - 1, 0);
  ShowPage();
}

void PageNavigator::OnBtnNextClick() {
  if (PageOperationsRefused()) return;
  ctx_.cur_p = std::min(ctx_.cur_p + 1, std::max(int(ctx_.PageList.size()) - 1, 0));
  ShowPage();
}

void PageNavigator::JumpToPage(int i) {
  if (PageOperationsRefused()) return;
  if (i < 0 || i >= int(ctx_.PageList.size()) || i == ctx_.cur_p) return;
  ctx_.cur_p = i;
  ShowPage();
}

void PageNavigator::OnBtnInsertClick() {
  if (PageOperationsRefused()) return;
  ctx_.cur_p = std::clamp(ctx_.cur_p + 1, 0, int(ctx_.PageList.size()));
  PageContext pc = ctx_.pageContext();
  auto page = std::make_unique<PageObj>(pc);
  ctx_.currentPage = page.get();
  ctx_.currentPage->currLayerId = ctx_.currentLayerId;
  ctx_.PageList.insert(ctx_.PageList.begin() + ctx_.cur_p, std::move(page));
  ShowPage();
}

void PageNavigator::OnBtnDeleteClick() {
  if (PageOperationsRefused()) return;
  if (ctx_.PageList.size() < 2) {
    ClearAllPages();
    PageContext pc = ctx_.pageContext();
    ctx_.PageList.push_back(std::make_unique<PageObj>(pc));
    ctx_.currentPage = ctx_.PageList.back().get();
    ctx_.currentPage->currLayerId = ctx_.currentLayerId;
    return;
  }
  // The current page is PageList[cur_p]; look it up all the same, so that a stale cur_p can
  // never delete a page other than the one on screen.
  auto it = std::find_if(ctx_.PageList.begin(), ctx_.PageList.end(),
                         [this](const auto& p) { return p.get() == ctx_.currentPage; });
  if (it == ctx_.PageList.end())
    it = ctx_.PageList.begin() + std::clamp(ctx_.cur_p, 0, int(ctx_.PageList.size()) - 1);
  ctx_.scene().Destroy((*it)->LayerContainerPage);
  ctx_.cur_p = int(it - ctx_.PageList.begin());
  ctx_.PageList.erase(it);
  ctx_.cur_p = std::max(ctx_.cur_p - 1, 0);
  ctx_.currentPage = ctx_.PageList[ctx_.cur_p].get();
  ShowPage();
}

void PageNavigator::ClearAllPages() {
  if (ctx_.resetView) ctx_.resetView();
  // ctx_.PageList owns every page, the current one included, so destroying the list's containers
  // takes them all.
  for (auto& p : ctx_.PageList) ctx_.scene().Destroy(p->LayerContainerPage);
  ctx_.PageList.clear();
  ctx_.currentPage = nullptr;
  ctx_.cur_p = 0;
}

void PageNavigator::ShowPage() {
  if (!saveProject) UseCurrentPageWindow();
  ctx_.host->StartCoroutine(saveProject->ShowPage());
}

void PageNavigator::StartTurnPage(int dir) {
  ctx_.host->InvokeRepeating(TurnOperation(dir), kTurnPageRepeatSeconds, kTurnPageRepeatSeconds);
}

void PageNavigator::EndTurnPage(int dir) {
  ctx_.host->CancelInvoke(TurnOperation(dir));
}

void PageNavigator::TurnPage(int dir) {
  if (dir != 0)
    OnBtnPreviousClick();
  else
    OnBtnNextClick();
}

PageNavigator::PageNavigator(EditorContext& ctx, PageStore& store) : ctx_(ctx), store_(store) {
  UseCurrentPageWindow();
}

void PageNavigator::UseCurrentPageWindow() {
  saveProject = std::make_unique<SaveProject105>(ctx_, store_);
}

void PageNavigator::StartWithOnePage() {
  PageContext pc = ctx_.pageContext();
  ctx_.PageList.clear();
  ctx_.PageList.push_back(std::make_unique<PageObj>(pc));
  ctx_.currentPage = ctx_.PageList.front().get();
  ctx_.currentPage->currLayerId = ctx_.currentLayerId;
}

}  // namespace pomelu::projects
