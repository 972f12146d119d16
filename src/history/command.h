// One undoable step of a page's history (Command) and the step that adds an element to a page
// (AddLineCommand). Main thread only, like the history that holds them.
#pragma once

#include <functional>
#include <string>

namespace pomelu {

// An undoable step. Excute() performs it again and Undo() takes it back; each returns whether
// it acted. A step can find its subject gone (its element was flattened into the layer picture
// or destroyed when the page was put away); it then reports false and the history drops it
// instead of offering it on the other side.
class Command {
 public:
  virtual ~Command() = default;

  virtual std::string ToString() const;
  virtual bool Excute() = 0;
  virtual bool Undo() = 0;
};

// A step made of two actions that report whether they acted. It holds no element of its own:
// the actions work on the page's most recent element and most recently undone one. Building it
// runs neither action; a missing action acts as one that could not act.
class AddLineCommand : public Command {
 public:
  AddLineCommand(std::function<bool()> excuteAction, std::function<bool()> undoAction);

  std::string ToString() const override;
  bool Excute() override;
  bool Undo() override;

 private:
  std::function<bool()> excuteAction;
  std::function<bool()> undoAction;
};

}  // namespace pomelu
