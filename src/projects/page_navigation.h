// Page navigation: previous, next, insert and delete, duplicating the current page and moving a
// page, clearing all pages, starting the page window, and the held page-turn button's repetition
// (a repeating timer on the editor's object). Every operation does nothing during a play or while
// a page is written. Insert, delete, duplicate and the moves are kept in a history of page
// operations of their own beside the pages' histories (see UndoPageOperation). Before another
// page becomes current the context's "page turned" hook is raised. An import's pages are one
// page operation too. Main thread; a duplicate's file copies run on a thread of their own
// (engine::BackgroundJob), joined by its routine.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/time/routine.h"
#include "model/editor_context.h"
#include "projects/page_window.h"

namespace pomelu::projects {

class PageStore;

class PageNavigator {
 public:
  // A held page-turn button turns every 0.1 s from 0.1 s on.
  static constexpr float kTurnPageRepeatSeconds = 0.1f;

  PageNavigator(EditorContext& ctx, PageStore& store);

  // True while page operations must do nothing: a play runs, a page is being written, or a
  // turn is held (see TurnHeld; further turns then only move where it goes).
  bool PageOperationsRefused() const;
  // A turn, forward or back or a jump, only places pictures already decoded. When a page it
  // brings in is stored and not yet read ahead (a jump, a turn right after the last one), the
  // turn is held: the current page and its number stay as they are, its reads are made beside
  // the frames, and it lands, the new page current and shown, in the first frame that finds
  // them in (a frame or two later; a headless frame waits for them). Turns meanwhile move where
  // it lands; other page operations wait for it.
  bool TurnHeld() const { return heldPage_ != 0; }
  void OnBtnPreviousClick();
  void OnBtnNextClick();
  void OnBtnInsertClick();
  void OnBtnDeleteClick();
  // The delete of the button (undoable, with its tip), or one that is neither: the tutorial
  // clearing its practice pages.
  void DeleteCurrentPage(bool undoable);
  // Makes page `i` the current one through the page window (the page strip's tap).
  void JumpToPage(int i);
  // Inserts a copy of the current page after it and shows the copy: the same pixels under new
  // picture names, with a history of its own that starts empty. The current page is stored first
  // (so that its pictures are in files) and the copy is made from those files; nothing changes
  // when the page cannot be stored or its files cannot be copied (a tip tells). The files are
  // copied and read beside the frames behind the loading indicator: the copy shows a frame or
  // two after the tap.
  void OnBtnDuplicatePageClick();
  // A duplicate is under way.
  bool duplicating() const { return duplicating_; }
  // Swap the current page with the one before or after it; it stays the current page.
  void OnBtnMovePageBackClick();
  void OnBtnMovePageForwardClick();
  // Takes page `from` out and puts it back at place `to` (the pages between close up); the
  // current page stays current wherever it went: the page strip's drop. One page operation,
  // undone as the Move buttons are. False when refused or when there is nothing to move.
  bool MovePage(int from, int to);
  // Removes every page from the scene and empties PageList; the caller supplies the next page.
  // The history of page operations goes with them. With `left`, the stored pages among them
  // (no scene objects, no steps) are moved there for the caller to let go of later.
  void ClearAllPages(std::vector<std::unique_ptr<PageObj>>* left = nullptr);
  // Puts `made` (stored pages) after the current page, which stays current: one page operation,
  // undone and redone whole.
  void InsertImportedPages(std::vector<std::unique_ptr<PageObj>> made);
  // Undo and redo of page operations. A page operation is taken back by undo right after it:
  // while the current page is the one it left current and that page's own history is as it
  // left it (nothing drawn, undone or redone there, no page turned since). Otherwise undo is the
  // current page's own. A deleted page comes back where it stood with its drawing and its own
  // history; redo does the operation again on the same terms. True when one was undone / redone.
  bool UndoPageOperation();
  bool RedoPageOperation();
  // Whether undo / redo is now the page operation's (taken when page operations are not refused;
  // while they are, undo and redo do nothing rather than step the page's own history).
  bool PageOperationToUndo() const { return !undo_.empty() && Matches(undo_.back()); }
  bool PageOperationToRedo() const { return !redo_.empty() && Matches(redo_.back()); }
  // Forgets every page operation (the pages they hold go with them).
  void ForgetPageOperations();
  // Before a save removes the files of pages out of the project: the pages the page operations
  // hold live (a delete done, an insert or a duplicate undone) are marked changed in full, so
  // that they are written whole if undo or redo brings them back, and the pictures of those that
  // live only in their files are given, to be kept.
  std::set<std::string> KeepHeldPages();
  // Starts the page window; returns at once.
  void ShowPage();
  // Held page-turn button (dir 0 next, otherwise previous): repeat, stop, or turn once.
  void StartTurnPage(int dir);
  void EndTurnPage(int dir);
  void TurnPage(int dir);
  // The first page of a fresh project.
  void StartWithOnePage();

  // The page window of the current file version; opening a project makes it anew.
  std::unique_ptr<SaveProject> saveProject;
  void UseCurrentPageWindow();

  // At most this many page operations are kept to undo (a deleted page is kept whole, pixels
  // and all, until its operation is forgotten).
  static constexpr size_t kMaxPageOperations = 10;
  // The tip a delete shows; {page} is the page's number.
  static constexpr const char* kPageDeletedKey = "pageDeleted";

 private:
  struct PageOperation {
    enum class Kind { kInsert, kDelete, kDuplicate, kMove, kImport };
    explicit PageOperation(Kind k) : kind(k) {}
    Kind kind;
    int index = 0;      // the page it made, or removed, or moved from
    int to = 0;         // a move's place the page went to
    int before = 0;     // the current page before it
    bool only = false;  // a delete of the only page, which an empty page replaced
    // A page out of the project while its operation is undone (insert, duplicate) or done
    // (delete): kept live and out of sight.
    std::unique_ptr<PageObj> held;
    // An import's pages while it is undone (stored pages: their files stay in the folder).
    std::vector<std::unique_ptr<PageObj>> heldPages;
    int count = 0;  // an import's pages
    // What the operation (or its undo) left: the current page and its history's counts.
    uint64_t page = 0;
    int undoSteps = 0, redoSteps = 0;
  };
  // Page `from` goes to place `to`, the pages between close up; the current page index is the
  // caller's.
  void Relocate(int from, int to);
  // Where the page at place `i` is after the page at `from` went to `to`.
  static int IndexAfterMove(int i, int from, int to);
  // Takes page `i` out of the project, live and out of sight, for a page operation to hold.
  std::unique_ptr<PageObj> TakeOut(int i);
  // Whether the current page and its history are as `op` left them.
  bool Matches(const PageOperation& op) const;
  // Undo (`back`) or redo of the newest operation of `from`, which then goes to `to`.
  bool StepPageOperation(std::vector<PageOperation>& from, std::vector<PageOperation>& to,
                         bool back);
  void Stamp(PageOperation& op) const;
  // A new operation: kept to undo; what was undone can no longer be redone.
  void Record(PageOperation op);
  void DropHeld(std::vector<PageOperation>& ops);
  // Raises the context's "page turned" hook: another page is about to become current.
  void Turning();
  // The held turn's page's place (-1: none held, or its page went).
  int HeldPlace() const;
  // The place a turn starts from: the held turn's page while one is held, else the current one.
  int TurnBase() const;
  // Makes page `target` current through the page window, at once when its pages are ready to be
  // placed, otherwise once they are (HoldTurn). `target` is a valid place.
  void TurnTo(int target);
  // The routine of hold number `hold`; it ends once holds_ has moved on.
  engine::Routine HoldTurn(uint64_t hold);
  // The page a held turn goes to (its id; 0: none held): named by the page, not its place.
  uint64_t heldPage_ = 0;
  uint64_t holds_ = 0;
  // The tip that says page `index` (from 0) was deleted.
  void ShowDeletedTip(int index);
  engine::Routine DuplicatePage(int cur);
  std::vector<PageOperation> undo_, redo_;
  bool duplicating_ = false;

  EditorContext& ctx_;
  PageStore& store_;
};

}  // namespace pomelu::projects
