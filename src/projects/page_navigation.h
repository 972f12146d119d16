// Page navigation: previous, next, insert and delete, duplicating and moving the current page,
// clearing all pages, starting the page window, and the held page-turn button's repetition (a
// repeating timer on the editor's object). Every operation does nothing during a play or while a
// page is written. Main thread only.
#pragma once

#include <memory>

#include "model/editor_context.h"
#include "projects/page_window.h"

namespace pomelu::projects {

class PageStore;

class PageNavigator {
 public:
  // A held page-turn button turns every 0.1 s from 0.1 s on.
  static constexpr float kTurnPageRepeatSeconds = 0.1f;

  PageNavigator(EditorContext& ctx, PageStore& store);

  // True while page operations must do nothing: a play runs or a page is being written.
  bool PageOperationsRefused() const;
  void OnBtnPreviousClick();
  void OnBtnNextClick();
  void OnBtnInsertClick();
  void OnBtnDeleteClick();
  // Makes page `i` the current one through the page window (the page strip's tap).
  void JumpToPage(int i);
  // Inserts a copy of the current page after it and shows the copy: the same pixels under new
  // picture names, with a history of its own that starts empty. The current page is stored first
  // (so that its pictures are in files) and the copy is made from those files; nothing changes
  // when the page cannot be stored or its files cannot be copied (a tip tells).
  void OnBtnDuplicatePageClick();
  // Swap the current page with the one before or after it; it stays the current page.
  void OnBtnMovePageBackClick();
  void OnBtnMovePageForwardClick();
  // Removes every page from the scene and empties PageList; the caller supplies the next page.
  void ClearAllPages();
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

 private:
  void MoveCurrentPage(int step);

  EditorContext& ctx_;
  PageStore& store_;
};

}  // namespace pomelu::projects
