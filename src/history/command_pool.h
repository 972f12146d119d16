// CommandPool: the history of one page, at most maxCommandCount undoable steps plus the steps
// undone since the last new one. Main thread only: the undo and redo buttons and the tools that
// register steps all run there.
//
// Commands are held as shared_ptr: they move between the undo deque and the redo stack, and the
// deque hands elements out by value (GetTail, its enumerator), which needs a copyable handle.
//
// A command whose Undo() or Excute() reports false (its element is gone) is dropped: a failed
// undo is not offered for redo, a failed redo does not return to the undo side.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/command.h"
#include "history/deque.h"

namespace pomelu {

class CommandPool {
 public:
  // Room for maxCommandCount undoable steps, made up front so that the history never allocates
  // afterwards. A negative count is an ArgumentOutOfRangeError; 0 keeps no steps at all.
  explicit CommandPool(int maxCommandCount);
  // One undoable step; storage is made on the first registration.
  CommandPool();

  // Records a step that has already been performed. Ends every redo possibility; when the
  // history is full the oldest step is forgotten. A null command is ignored.
  void Register(std::shared_ptr<Command> command);
  // Takes back the most recent step; nothing when there is none.
  void Undo();
  // Performs the most recently undone step again; nothing when there is none.
  void Redo();

  int ToUndoCommandCount() const { return toUndoDeque.Count() + Count(goneUndo_); }
  int ToRedoCommandCount() const {
    return static_cast<int>(toRedoStack.size()) + Count(goneRedo_);
  }
  int TotalCommandCount() const { return ToUndoCommandCount(); }

  // The text of the step that Undo() / Redo() would act on, or "no command".
  std::string GetNextUndoCommandInfo() const;
  std::string GetNextRedoCommandInfo() const;

  std::string ToString() const;

  // Every step stays where it is, with its text, but can no longer act (its subject is gone:
  // the page was put away), and the history keeps no room for steps. Such steps are kept as runs
  // of one text and a count, so that a page in storage costs a few bytes for its whole history
  // however many steps it has; room for new steps is made again as they come.
  void ForgetActions();

 private:
  // Steps that can no longer act, `count` of them in a row with the same text.
  struct GoneRun {
    std::string text;
    int count = 0;
  };
  static int Count(const std::vector<GoneRun>& runs);
  static void Append(std::vector<GoneRun>& runs, const std::string& text);
  // Takes one step off the newest end (the back) of `runs`.
  static void DropNewest(std::vector<GoneRun>& runs);

  Deque<std::shared_ptr<Command>> toUndoDeque;        // oldest at the head, newest at the tail
  std::vector<std::shared_ptr<Command>> toRedoStack;  // most recently undone at the back
  // Forgotten steps: always older than every step of toUndoDeque (new steps come after them,
  // and a forgotten step never comes back from redo), and under every step of toRedoStack
  // (steps undone after the forgetting go on top). Oldest, or lowest, first.
  std::vector<GoneRun> goneUndo_, goneRedo_;
  int maxCommandCount;
};

}  // namespace pomelu
