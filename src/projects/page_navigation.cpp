// Page navigation; see page_navigation.h. Main thread, and the thread of a duplicate's copies.
#include "projects/page_navigation.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/engine.h"
#include "engine/platform/background_job.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"
#include "model/localization.h"
#include "projects/page_store.h"

namespace pomelu::projects {

namespace {
// The key of a held button's repeating turn on the host, to cancel it by.
const char* TurnTimer(int dir) {
  return dir != 0 ? "turnPagePrevious" : "turnPageNext";
}

namespace fs = std::filesystem;

// Copies the four quarter files of picture `from` to picture `to` in `folder`. A quarter the
// original lacks is lacking in the copy too (it reads as damaged in both), never taken from an
// older file of that name.
std::error_code CopyPictureFiles(const fs::path& folder, const std::string& from,
                                 const std::string& to) {
  for (int k = 0; k < kQuarterCount; ++k) {
    const fs::path src = folder / QuarterFileName(from, k);
    const fs::path dst = folder / QuarterFileName(to, k);
    std::error_code ec;
    engine::NoteFileAccess(engine::FileOp::kOpen, src);
    if (!fs::is_regular_file(src, ec)) {
      engine::NoteFileAccess(engine::FileOp::kRemove, dst);
      fs::remove(dst, ec);
      continue;
    }
    engine::NoteFileAccess(engine::FileOp::kWrite, dst);
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) return ec;
  }
  return {};
}

void RemovePictureFiles(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    for (int k = 0; k < kQuarterCount; ++k) {
      std::error_code ec;
      engine::NoteFileAccess(engine::FileOp::kRemove, folder / QuarterFileName(name, k));
      fs::remove(folder / QuarterFileName(name, k), ec);
    }
}
}  // namespace

void PageNavigator::InsertImportedPages(std::vector<std::unique_ptr<PageObj>> made) {
  if (made.empty()) return;
  PageOperation op(PageOperation::Kind::kImport);
  op.index = std::clamp(ctx_.cur_p + 1, 1, int(ctx_.PageList.size()));
  op.count = int(made.size());
  op.before = ctx_.cur_p;
  ctx_.PageList.insert(ctx_.PageList.begin() + op.index, std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
  Record(std::move(op));
}

bool PageNavigator::PageOperationsRefused() const {
  return ctx_.play_flag || ctx_.isSaveingPage || duplicating_ || TurnHeld();
}

void PageNavigator::Turning() {
  if (ctx_.hooks.pageTurned) ctx_.hooks.pageTurned();
}

int PageNavigator::HeldPlace() const {
  if (heldPage_)
    for (int i = 0; i < int(ctx_.PageList.size()); ++i)
      if (ctx_.PageList[size_t(i)]->id() == heldPage_) return i;
  return -1;
}

int PageNavigator::TurnBase() const {
  const int held = HeldPlace();
  return held >= 0 ? held : ctx_.cur_p;
}

void PageNavigator::OnBtnPreviousClick() {
  if (ctx_.play_flag || ctx_.isSaveingPage || duplicating_) return;
  if (ctx_.PageList.empty()) return ShowPage();
  TurnTo(std::max(TurnBase() - 1, 0));
}

void PageNavigator::OnBtnNextClick() {
  if (ctx_.play_flag || ctx_.isSaveingPage || duplicating_) return;
  if (ctx_.PageList.empty()) return ShowPage();
  TurnTo(std::min(TurnBase() + 1, int(ctx_.PageList.size()) - 1));
}

void PageNavigator::JumpToPage(int i) {
  if (ctx_.play_flag || ctx_.isSaveingPage || duplicating_) return;
  if (i < 0 || i >= int(ctx_.PageList.size()) || (i == ctx_.cur_p && !TurnHeld())) return;
  TurnTo(i);
}

void PageNavigator::TurnTo(int target) {
  if (heldPage_) {
    // Held already: it goes on to the new place (back to the current page: it ends there), whose
    // reads start now rather than at the held turn's next look.
    heldPage_ = ctx_.PageList[size_t(target)]->id();
    if (target != ctx_.cur_p) store_.ReadAheadPages({target, target - 1}, /*urgent=*/true);
    return;
  }
  if (target == ctx_.cur_p) {
    ShowPage();  // a turn at either end still runs the window, as it always did
    return;
  }
  heldPage_ = ctx_.PageList[size_t(target)]->id();
  ctx_.host->StartCoroutine(HoldTurn(++holds_));
}

engine::Routine PageNavigator::HoldTurn(uint64_t hold) {
  // Runs at once in the call that turns; every look after a wait asks afresh where the turn
  // goes, since more turns may have moved it.
  for (;;) {
    // Given up meanwhile (all pages cleared), and perhaps another turn held since.
    if (hold != holds_ || !heldPage_) co_return;
    const int target = HeldPlace();
    // The page went (a project opened meanwhile), or the turns came back to the current page:
    // the window stays, and its reads ahead are asked for again in place of the turn's.
    if (target < 0 || target == ctx_.cur_p) {
      heldPage_ = 0;
      ShowPage();
      co_return;
    }
    // A play or a write that began meanwhile: the turn waits for it, as a turn would be refused.
    if (!ctx_.play_flag && !ctx_.isSaveingPage) {
      if (store_.ReadyToPlace(target) && store_.ReadyToPlace(target - 1)) {
        heldPage_ = 0;
        Turning();
        ctx_.cur_p = target;
        ShowPage();
        co_return;
      }
      // Read on threads of their own; a read already made or under way for them is kept, any
      // other dropped, so that no more than these two pages' pictures are held.
      store_.ReadAheadPages({target, target - 1}, /*urgent=*/true);
    }
    co_await engine::NextFrame{};
  }
}

void PageNavigator::OnBtnInsertClick() {
  if (PageOperationsRefused()) return;
  Turning();
  ctx_.cur_p = std::clamp(ctx_.cur_p + 1, 0, int(ctx_.PageList.size()));
  PageContext pc = ctx_.pageContext();
  auto page = std::make_unique<PageObj>(pc);
  ctx_.currentPage = page.get();
  ctx_.currentPage->currLayerId = ctx_.currentLayerId;
  const int before = ctx_.cur_p - 1;
  ctx_.PageList.insert(ctx_.PageList.begin() + ctx_.cur_p, std::move(page));
  ShowPage();
  PageOperation op(PageOperation::Kind::kInsert);
  op.index = ctx_.cur_p, op.before = std::max(before, 0);
  Record(std::move(op));
}

void PageNavigator::OnBtnDeleteClick() {
  DeleteCurrentPage(true);
}

void PageNavigator::DeleteCurrentPage(bool undoable) {
  if (PageOperationsRefused()) return;
  Turning();
  if (ctx_.PageList.size() < 2 && !undoable) {
    ClearAllPages();
    PageContext pc = ctx_.pageContext();
    ctx_.PageList.push_back(std::make_unique<PageObj>(pc));
    ctx_.currentPage = ctx_.PageList.back().get();
    ctx_.currentPage->currLayerId = ctx_.currentLayerId;
    return;
  }
  if (ctx_.PageList.size() < 2) {
    // The only page: one new empty page takes its place with an empty history and the view
    // reset, as a fresh animation; the page itself is kept out of sight, so that undo can bring
    // it back with its drawing and its own history.
    if (ctx_.resetView) ctx_.resetView();
    PageOperation op(PageOperation::Kind::kDelete);
    op.only = true;
    if (!ctx_.PageList.empty()) op.held = TakeOut(0);
    PageContext pc = ctx_.pageContext();
    ctx_.PageList.push_back(std::make_unique<PageObj>(pc));
    ctx_.cur_p = 0;
    ctx_.currentPage = ctx_.PageList.back().get();
    ctx_.currentPage->currLayerId = ctx_.currentLayerId;
    if (!op.held) return;
    Record(std::move(op));
    ShowDeletedTip(0);
    return;
  }
  // The current page is PageList[cur_p]; look it up all the same, so that a stale cur_p can
  // never delete a page other than the one on screen.
  auto it = std::find_if(ctx_.PageList.begin(), ctx_.PageList.end(),
                         [this](const auto& p) { return p.get() == ctx_.currentPage; });
  if (it == ctx_.PageList.end())
    it = ctx_.PageList.begin() + std::clamp(ctx_.cur_p, 0, int(ctx_.PageList.size()) - 1);
  // The page is kept, live and out of sight, so that undo can bring it back whole.
  const int index = int(it - ctx_.PageList.begin());
  PageOperation op(PageOperation::Kind::kDelete);
  op.index = index, op.before = index;
  op.held = TakeOut(index);
  ctx_.cur_p = std::max(index - 1, 0);
  ctx_.currentPage = ctx_.PageList[ctx_.cur_p].get();
  ShowPage();
  if (!undoable) {
    if (op.held->container()) ctx_.scene().Destroy(op.held->LayerContainerPage);
    return;
  }
  Record(std::move(op));
  ShowDeletedTip(index);
}

void PageNavigator::ShowDeletedTip(int index) {
  std::string tip = Localized(ctx_.engine(), kPageDeletedKey, "Page {page} deleted");
  if (auto at = tip.find("{page}"); at != std::string::npos)
    tip.replace(at, 6, std::to_string(index + 1));
  ctx_.notices->ShowTip(tip);
}

void PageNavigator::OnBtnDuplicatePageClick() {
  if (PageOperationsRefused() || duplicating_) return;
  const int cur = ctx_.cur_p;
  if (cur < 0 || cur >= int(ctx_.PageList.size())) return;
  ctx_.host->StartCoroutine(DuplicatePage(cur));
}

engine::Routine PageNavigator::DuplicatePage(int cur) {
  // The files are worked on beside the frames: the loading indicator keeps the touches away, the
  // busy state the keys, and duplicating_ the other page operations, so that the page stays
  // where it is meanwhile.
  duplicating_ = true;
  Turning();
  ctx_.notices->ShowLoading(true);
  const State stateBefore = ctx_.gameState.state;
  ctx_.states.Change(State::beginSave);
  PageObj& page = *ctx_.PageList[cur];
  // The copy is made from the page's files: put the page away (a changed page is written now),
  // once an earlier write is in place, and wait for the write to be in place.
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  store_.MovePageToHardware(cur);
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  ctx_.isSaveingPage = true;
  auto done = [&] {
    ctx_.isSaveingPage = false;
    ctx_.notices->ShowLoading(false);
    if (ctx_.gameState.state == State::beginSave) ctx_.states.Change(stateBefore);
    duplicating_ = false;
  };
  if (!page.isEmpty || !IsPlainFileName(ctx_.projectFileName)) {
    // The store failed and told so; the page is live with everything on it. Show it where it
    // belongs again (a failed background write leaves it out of sight).
    done();
    ShowPage();
    co_return;
  }
  const fs::path folder = store_.ProjectFolder();
  std::vector<std::string> made;
  auto claim = [&](char prefix, const std::string& from) {
    made.push_back(ctx_.pictureNames.Claim(
        prefix, int(std::hash<std::string>{}(from + '+' + std::to_string(ctx_.PageList.size())))));
    return made.back();
  };
  // Pairs of pictures to copy, named on the main thread (the names are the project's).
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> layerNames;
  for (const LayerObj& layer : page.layers) {
    layerNames.push_back(claim('l', layer.picName));
    copies.emplace_back(layer.picName, layerNames.back());
  }
  const std::string picName = claim('p', page.picName);
  copies.emplace_back(page.picName, picName);
  std::error_code ec;
  {
    engine::BackgroundJob files("duplicating a page");
    files.Start([&ec, folder, &copies, &made] {
      for (const auto& [from, to] : copies)
        if ((ec = CopyPictureFiles(folder, from, to))) break;
      if (ec) RemovePictureFiles(folder, made);
    });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  if (ec) {
    engine::Log("duplicating page %d failed: %s", cur, ec.message().c_str());
    done();
    ctx_.notices->ShowTip(TextOf(ctx_.engine(), PageStore::kPageStoreFailedTip));
    ShowPage();  // the original comes back as it was
    co_return;
  }
  auto copy = PageObj::Stored(picName, std::move(layerNames));
  // The copy is live before it joins the project, so that nothing drawn before the page window
  // has placed it can go to a stored page; it and the original are read beside the frames.
  std::vector<std::pair<PageObj*, int>> shown;
  shown.emplace_back(&page, cur);
  shown.emplace_back(copy.get(), cur + 1);
  co_await store_.LoadPagesOffFrame(std::move(shown), ctx_.projectFileName);
  done();
  ctx_.PageList.insert(ctx_.PageList.begin() + cur + 1, std::move(copy));
  ctx_.cur_p = cur + 1;
  ctx_.currentPage = ctx_.PageList[cur + 1].get();
  ctx_.currentPage->currLayerId = ctx_.currentLayerId;
  ShowPage();
  PageOperation op(PageOperation::Kind::kDuplicate);
  op.index = cur + 1, op.before = cur;
  Record(std::move(op));
}

void PageNavigator::OnBtnMovePageBackClick() {
  MovePage(ctx_.cur_p, ctx_.cur_p - 1);
}

void PageNavigator::OnBtnMovePageForwardClick() {
  MovePage(ctx_.cur_p, ctx_.cur_p + 1);
}

bool PageNavigator::MovePage(int from, int to) {
  if (PageOperationsRefused()) return false;
  const int n = int(ctx_.PageList.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
  const int before = ctx_.cur_p;
  Relocate(from, to);
  // The current page stays current wherever the move took it: a page carried past it costs no
  // page load, and the Move buttons move the current page itself.
  ctx_.cur_p = IndexAfterMove(before, from, to);
  ctx_.currentPage = ctx_.PageList[size_t(ctx_.cur_p)].get();
  ShowPage();
  PageOperation op(PageOperation::Kind::kMove);
  op.index = from, op.to = to, op.before = before;
  Record(std::move(op));
  return true;
}

int PageNavigator::IndexAfterMove(int i, int from, int to) {
  if (i == from) return to;
  if (from < to && i > from && i <= to) return i - 1;
  if (to < from && i >= to && i < from) return i + 1;
  return i;
}

void PageNavigator::Relocate(int from, int to) {
  auto pages = ctx_.PageList.begin();
  if (from < to)
    std::rotate(pages + from, pages + from + 1, pages + to + 1);
  else
    std::rotate(pages + to, pages + from, pages + from + 1);
  // What the two places at the ends show changed (for neighbours: both pages). The pages between
  // keep their pictures; views find them at their new places.
  ctx_.PageList[size_t(from)]->MarkChanged();
  ctx_.PageList[size_t(to)]->MarkChanged();
  // The project's thumbnail is made when page 0 is written: a page that takes that place is
  // marked changed, so that the next store writes its composite and the thumbnail anew.
  if (from == 0 || to == 0) {
    PageObj& first = *ctx_.PageList[0];
    if (first.isEmpty) store_.LoadPage(0);
    if (!first.isEmpty) first.isUpdate = true;
  }
}

void PageNavigator::ClearAllPages(std::vector<std::unique_ptr<PageObj>>* left) {
  Turning();
  heldPage_ = 0;  // its page goes with the others
  ++holds_;
  ForgetPageOperations();
  if (ctx_.resetView) ctx_.resetView();
  // ctx_.PageList owns every page, the current one included, so destroying the list's containers
  // takes them all.
  // Stored pages, which have no scene objects and no steps, may go later; the others go now,
  // with their objects.
  for (auto& p : ctx_.PageList) {
    if (left && !p->container()) left->push_back(std::move(p));
    if (p) ctx_.scene().Destroy(p->LayerContainerPage);
  }
  ctx_.PageList.clear();
  ctx_.currentPage = nullptr;
  ctx_.cur_p = 0;
}

void PageNavigator::ShowPage() {
  if (!saveProject) UseCurrentPageWindow();
  ctx_.host->StartCoroutine(saveProject->ShowPage());
}

void PageNavigator::StartTurnPage(int dir) {
  ctx_.host->InvokeRepeating(TurnTimer(dir), kTurnPageRepeatSeconds, kTurnPageRepeatSeconds,
                             [this, dir] { TurnPage(dir); });
}

void PageNavigator::EndTurnPage(int dir) {
  ctx_.host->CancelInvoke(TurnTimer(dir));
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

namespace pomelu::projects {

std::unique_ptr<PageObj> PageNavigator::TakeOut(int i) {
  std::unique_ptr<PageObj> page = std::move(ctx_.PageList[size_t(i)]);
  ctx_.PageList.erase(ctx_.PageList.begin() + i);
  if (page->container()) {
    EditorContext::MoveToHidePageCam(*page);
    page->container()->SetActive(false);
  }
  return page;
}

void PageNavigator::Stamp(PageOperation& op) const {
  const PageObj* cur = ctx_.currentPage;
  op.page = cur ? cur->id() : 0;
  op.undoSteps = cur && cur->commandPool ? cur->commandPool->ToUndoCommandCount() : 0;
  op.redoSteps = cur && cur->commandPool ? cur->commandPool->ToRedoCommandCount() : 0;
}

bool PageNavigator::Matches(const PageOperation& op) const {
  const PageObj* cur = ctx_.currentPage;
  if (!cur || cur->id() != op.page || !ctx_.HasPage(cur)) return false;
  const int undo = cur->commandPool ? cur->commandPool->ToUndoCommandCount() : 0;
  const int redo = cur->commandPool ? cur->commandPool->ToRedoCommandCount() : 0;
  return undo == op.undoSteps && redo == op.redoSteps;
}

void PageNavigator::DropHeld(std::vector<PageOperation>& ops) {
  for (PageOperation& op : ops)
    if (op.held && op.held->container()) ctx_.scene().Destroy(op.held->LayerContainerPage);
  ops.clear();
}

void PageNavigator::Record(PageOperation op) {
  Stamp(op);
  DropHeld(redo_);
  undo_.push_back(std::move(op));
  if (undo_.size() > kMaxPageOperations) {
    std::vector<PageOperation> oldest;
    oldest.push_back(std::move(undo_.front()));
    undo_.erase(undo_.begin());
    DropHeld(oldest);
  }
}

std::set<std::string> PageNavigator::KeepHeldPages() {
  std::set<std::string> keep;
  for (auto* ops : {&undo_, &redo_})
    for (PageOperation& op : *ops) {
      for (const auto& held : op.heldPages) {
        keep.insert(held->picName);
        for (const LayerObj& l : held->layers) keep.insert(l.picName);
      }
      PageObj* page = op.held.get();
      if (!page) continue;
      if (page->container()) {
        for (int k = 0; k < int(page->layers.size()); ++k) page->SetUpdate(true, k);
        continue;
      }
      keep.insert(page->picName);
      for (const LayerObj& l : page->layers) keep.insert(l.picName);
    }
  return keep;
}

void PageNavigator::ForgetPageOperations() {
  DropHeld(undo_);
  DropHeld(redo_);
}

bool PageNavigator::UndoPageOperation() {
  return StepPageOperation(undo_, redo_, true);
}

bool PageNavigator::RedoPageOperation() {
  return StepPageOperation(redo_, undo_, false);
}

bool PageNavigator::StepPageOperation(std::vector<PageOperation>& from,
                                      std::vector<PageOperation>& to, bool back) {
  if (from.empty() || PageOperationsRefused() || !Matches(from.back())) return false;
  PageOperation& op = from.back();
  const int n = int(ctx_.PageList.size());
  using Kind = PageOperation::Kind;
  // A move or an import leaves the current page current; every other operation shows another
  // page.
  if (op.kind != Kind::kMove && op.kind != Kind::kImport) Turning();
  if (op.kind == Kind::kImport) {
    if (back) {
      if (op.index < 1 || op.count < 1 || op.index + op.count > n) return false;
      for (int k = 0; k < op.count; ++k) op.heldPages.push_back(TakeOut(op.index));
    } else {
      if (int(op.heldPages.size()) != op.count || op.index < 1 || op.index > n) return false;
      ctx_.PageList.insert(ctx_.PageList.begin() + op.index,
                           std::make_move_iterator(op.heldPages.begin()),
                           std::make_move_iterator(op.heldPages.end()));
      op.heldPages.clear();
    }
  } else if (op.only) {
    // The only page deleted: it and the empty page put in its place change places, back and
    // forth.
    if (n != 1 || !op.held) return false;
    std::unique_ptr<PageObj> out = TakeOut(0);
    ctx_.PageList.insert(ctx_.PageList.begin(), std::move(op.held));
    op.held = std::move(out);
    ctx_.cur_p = 0;
  } else if (op.kind == Kind::kMove) {
    if (op.to < 0 || op.to >= n || op.index < 0 || op.index >= n) return false;
    const int from = back ? op.to : op.index, to = back ? op.index : op.to;
    Relocate(from, to);
    ctx_.cur_p = IndexAfterMove(ctx_.cur_p, from, to);
  } else if ((op.kind == Kind::kDelete) != back) {
    // An insert or a duplicate taken back, a delete done again: the page leaves the list, held
    // out of sight by the operation.
    if (op.index < 0 || op.index >= n || n < 2) return false;
    op.held = TakeOut(op.index);
    ctx_.cur_p = back ? std::clamp(op.before, 0, n - 2) : std::max(op.index - 1, 0);
  } else {
    // A delete taken back, an insert or a duplicate done again: the held page comes back.
    if (!op.held || op.index < 0 || op.index > n) return false;
    ctx_.PageList.insert(ctx_.PageList.begin() + op.index, std::move(op.held));
    ctx_.cur_p = op.index;
  }
  ctx_.currentPage = ctx_.PageList[size_t(ctx_.cur_p)].get();
  ShowPage();
  Stamp(op);
  // Only a step that was taken moves to the other list: one that no longer fits the pages stays
  // where it is, with the page it holds.
  to.push_back(std::move(op));
  from.pop_back();
  return true;
}

}  // namespace pomelu::projects
