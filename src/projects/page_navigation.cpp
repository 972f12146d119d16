// Page navigation as Painter's operations: previous, next, insert and delete, clearing all pages,
// starting the page window, and the held page-turn button's repetition. Main thread only.
#include <algorithm>

#include "editor/painter.h"
#include "engine/engine.h"

namespace pomelu {

namespace {
const char* TurnOperation(int dir) {
  return dir != 0 ? "OnBtnPreviousClick" : "OnBtnNextClick";
}
}  // namespace

bool Painter::PageOperationsRefused() const {
  return play_flag || isSaveingPage;
}

void Painter::OnBtnPreviousClick() {
  if (PageOperationsRefused()) return;
  cur_p = std::max(cur_p - 1, 0);
  ShowPage();
}

void Painter::OnBtnNextClick() {
  if (PageOperationsRefused()) return;
  cur_p = std::min(cur_p + 1, std::max(int(PageList.size()) - 1, 0));
  ShowPage();
}

void Painter::OnBtnInsertClick() {
  if (PageOperationsRefused()) return;
  cur_p = std::clamp(cur_p + 1, 0, int(PageList.size()));
  PageContext ctx = pageContext();
  auto page = std::make_unique<PageObj>(ctx);
  currentPage = page.get();
  currentPage->currLayerId = currentLayerId;
  PageList.insert(PageList.begin() + cur_p, std::move(page));
  ShowPage();
}

void Painter::OnBtnDeleteClick() {
  if (PageOperationsRefused()) return;
  if (PageList.size() < 2) {
    ClearAllPages();
    PageContext ctx = pageContext();
    PageList.push_back(std::make_unique<PageObj>(ctx));
    currentPage = PageList.back().get();
    currentPage->currLayerId = currentLayerId;
    return;
  }
  // The current page is PageList[cur_p]; look it up all the same, so that a stale cur_p can never
  // delete a page other than the one on screen.
  auto it = std::find_if(PageList.begin(), PageList.end(),
                         [this](const auto& p) { return p.get() == currentPage; });
  if (it == PageList.end()) it = PageList.begin() + std::clamp(cur_p, 0, int(PageList.size()) - 1);
  scene().Destroy((*it)->LayerContainerPage);
  cur_p = int(it - PageList.begin());
  PageList.erase(it);
  cur_p = std::max(cur_p - 1, 0);
  currentPage = PageList[cur_p].get();
  ShowPage();
}

void Painter::ClearAllPages() {
  ResetScaleAndMove();
  // PageList owns every page, the current one included, so destroying the list's containers
  // takes them all.
  for (auto& p : PageList) scene().Destroy(p->LayerContainerPage);
  PageList.clear();
  currentPage = nullptr;
  cur_p = 0;
}

void Painter::ShowPage() {
  if (!saveProject) saveProject = std::make_unique<SaveProject105>(*this);
  StartCoroutine(saveProject->ShowPage());
}

void Painter::StartTurnPage(int dir) {
  InvokeRepeating(TurnOperation(dir), kTurnPageRepeatSeconds, kTurnPageRepeatSeconds);
}

void Painter::EndTurnPage(int dir) {
  CancelInvoke(TurnOperation(dir));
}

void Painter::TurnPage(int dir) {
  if (dir != 0)
    OnBtnPreviousClick();
  else
    OnBtnNextClick();
}

void Painter::RegisterPageOperations() {
  RegisterOperation("OnBtnPreviousClick", [this] { OnBtnPreviousClick(); });
  RegisterOperation("OnBtnNextClick", [this] { OnBtnNextClick(); });
  RegisterOperation("OnBtnInsertClick", [this] { OnBtnInsertClick(); });
  RegisterOperation("OnBtnDeleteClick", [this] { OnBtnDeleteClick(); });
  RegisterOperation("ShowPage", [this] { ShowPage(); });
  RegisterOperation("StartTurnPage",
                    [this](const engine::Args& a) { StartTurnPage(engine::ArgInt(a, 0)); });
  RegisterOperation("EndTurnPage",
                    [this](const engine::Args& a) { EndTurnPage(engine::ArgInt(a, 0)); });
  RegisterOperation("TurnPage", [this](const engine::Args& a) { TurnPage(engine::ArgInt(a, 0)); });
}

}  // namespace pomelu
