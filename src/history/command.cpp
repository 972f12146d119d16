// The base text of a command and the two-action command. Main thread only.
#include "history/command.h"

#include <utility>

namespace pomelu {

std::string Command::ToString() const {
  return "This is a command without info";
}

AddLineCommand::AddLineCommand(std::function<bool()> excuteAction, std::function<bool()> undoAction)
    : excuteAction(std::move(excuteAction)), undoAction(std::move(undoAction)) {}

std::string AddLineCommand::ToString() const {
  return "AddLineCommand";
}

bool AddLineCommand::Excute() {
  return excuteAction ? excuteAction() : false;
}

bool AddLineCommand::Undo() {
  return undoAction ? undoAction() : false;
}

}  // namespace pomelu
