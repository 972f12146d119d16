// The page history's undo and redo bookkeeping. Main thread only.
#include "history/command_pool.h"

#include <utility>

namespace pomelu {

CommandPool::CommandPool(int maxCommandCount)
    : toUndoDeque(maxCommandCount), maxCommandCount(maxCommandCount) {
  // Undone steps come only from the undo side, so the redo stack never holds more than that.
  toRedoStack.reserve(static_cast<std::size_t>(maxCommandCount));
}

CommandPool::CommandPool() : maxCommandCount(1) {}

void CommandPool::Register(std::shared_ptr<Command> command) {
  if (!command) return;
  toRedoStack.clear();
  goneRedo_.clear();
  // A history without room keeps nothing, rather than failing on its empty deque.
  if (maxCommandCount <= 0) return;
  if (ToUndoCommandCount() >= maxCommandCount) {
    // The oldest step goes: a forgotten one while there are any.
    if (!goneUndo_.empty()) {
      if (--goneUndo_.front().count == 0) goneUndo_.erase(goneUndo_.begin());
    } else {
      toUndoDeque.RemoveHead();
    }
  }
  toUndoDeque.AddTail(std::move(command));
}

void CommandPool::Undo() {
  if (toUndoDeque.Count() == 0) {
    // A forgotten step finds nothing to take back: dropped, not offered for redo.
    DropNewest(goneUndo_);
    return;
  }
  std::shared_ptr<Command> command = toUndoDeque.RemoveTail();
  if (command->Undo()) toRedoStack.push_back(std::move(command));
}

void CommandPool::Redo() {
  if (toRedoStack.empty()) {
    DropNewest(goneRedo_);
    return;
  }
  std::shared_ptr<Command> command = std::move(toRedoStack.back());
  toRedoStack.pop_back();
  if (command->Excute()) toUndoDeque.AddTail(std::move(command));
}

std::string CommandPool::GetNextUndoCommandInfo() const {
  if (toUndoDeque.Count() > 0) return toUndoDeque.GetTail()->ToString();
  if (!goneUndo_.empty()) return goneUndo_.back().text;
  return "no command";
}

std::string CommandPool::GetNextRedoCommandInfo() const {
  if (!toRedoStack.empty()) return toRedoStack.back()->ToString();
  if (!goneRedo_.empty()) return goneRedo_.back().text;
  return "no command";
}

int CommandPool::Count(const std::vector<GoneRun>& runs) {
  int n = 0;
  for (const GoneRun& r : runs) n += r.count;
  return n;
}

void CommandPool::Append(std::vector<GoneRun>& runs, const std::string& text) {
  if (!runs.empty() && runs.back().text == text)
    ++runs.back().count;
  else
    runs.push_back({text, 1});
}

void CommandPool::DropNewest(std::vector<GoneRun>& runs) {
  if (!runs.empty() && --runs.back().count == 0) runs.pop_back();
}

void CommandPool::ForgetActions() {
  // The steps go after the ones forgotten earlier, in their order; their room goes with them.
  for (const auto& c : toUndoDeque) Append(goneUndo_, c->ToString());
  for (const auto& c : toRedoStack) Append(goneRedo_, c->ToString());
  toUndoDeque = Deque<std::shared_ptr<Command>>();
  std::vector<std::shared_ptr<Command>>().swap(toRedoStack);
  goneUndo_.shrink_to_fit();
  goneRedo_.shrink_to_fit();
}

std::string CommandPool::ToString() const {
  return "this pool has " + std::to_string(ToRedoCommandCount()) + " to redo command left and " +
         std::to_string(ToUndoCommandCount()) + " to undo command left";
}

}  // namespace pomelu
