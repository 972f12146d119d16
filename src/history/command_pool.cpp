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
  // A history without room keeps nothing, rather than failing on its empty deque.
  if (maxCommandCount <= 0) return;
  if (toUndoDeque.Count() >= maxCommandCount) toUndoDeque.RemoveHead();
  toUndoDeque.AddTail(std::move(command));
}

void CommandPool::Undo() {
  if (toUndoDeque.Count() == 0) return;
  std::shared_ptr<Command> command = toUndoDeque.RemoveTail();
  if (command->Undo()) toRedoStack.push_back(std::move(command));
}

void CommandPool::Redo() {
  if (toRedoStack.empty()) return;
  std::shared_ptr<Command> command = std::move(toRedoStack.back());
  toRedoStack.pop_back();
  if (command->Excute()) toUndoDeque.AddTail(std::move(command));
}

std::string CommandPool::GetNextUndoCommandInfo() const {
  if (toUndoDeque.Count() == 0) return "no command";
  return toUndoDeque.GetTail()->ToString();
}

std::string CommandPool::GetNextRedoCommandInfo() const {
  if (toRedoStack.empty()) return "no command";
  return toRedoStack.back()->ToString();
}

namespace {

// A step whose subject is gone: it keeps its text and acts no more.
class GoneCommand : public Command {
 public:
  explicit GoneCommand(std::string text) : text_(std::move(text)) {}
  std::string ToString() const override { return text_; }
  bool Excute() override { return false; }
  bool Undo() override { return false; }

 private:
  std::string text_;
};

}  // namespace

void CommandPool::ForgetActions() {
  // One stand-in per text, shared by the steps that have it.
  std::vector<std::shared_ptr<Command>> standIns;
  auto standIn = [&standIns](const std::shared_ptr<Command>& c) {
    const std::string text = c->ToString();
    for (auto& s : standIns)
      if (s->ToString() == text) return s;
    standIns.push_back(std::make_shared<GoneCommand>(text));
    return standIns.back();
  };
  Deque<std::shared_ptr<Command>> undo(toUndoDeque.Count());
  for (const auto& c : toUndoDeque) undo.AddTail(standIn(c));
  toUndoDeque = std::move(undo);
  std::vector<std::shared_ptr<Command>> redo;
  redo.reserve(toRedoStack.size());
  for (const auto& c : toRedoStack) redo.push_back(standIn(c));
  toRedoStack = std::move(redo);
}

std::string CommandPool::ToString() const {
  return "this pool has " + std::to_string(ToRedoCommandCount()) + " to redo command left and " +
         std::to_string(ToUndoCommandCount()) + " to undo command left";
}

}  // namespace pomelu
