// Tests of the page history: CommandPool's undo and redo bookkeeping, its limit of steps, and
// dropping steps whose element is gone. A small page model stands in for the scene: elements
// are ids, and "putting the page away" flattens and destroys them as the page window does.
#include "history/command_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "history/command.h"

namespace pomelu {
namespace {

// The lists a page keeps for its history, with the same undo and redo actions as the editor:
// undo takes the page's last element aside, redo puts the last one taken aside back.
class FakePage {
 public:
  // A tool adds an element and registers it, which ends every redo possibility.
  int Draw() {
    const int id = nextId++;
    elements.push_back(id);
    pool.Register(std::make_shared<AddLineCommand>([this] { return RedoAction(); },
                                                   [this] { return UndoAction(); }));
    for (int gone : linesUndo) destroyed.insert(gone);
    linesUndo.clear();
    return id;
  }

  // The page is stored and its scene objects destroyed; its history stays.
  void PutAway() {
    for (int id : elements) destroyed.insert(id);
    for (int id : linesUndo) destroyed.insert(id);
    elements.clear();
  }

  std::vector<int> Visible() const { return elements; }

  CommandPool pool{100};
  std::vector<int> elements;
  std::vector<int> linesUndo;
  std::set<int> destroyed;

 private:
  bool UndoAction() {
    if (elements.empty()) return false;
    linesUndo.push_back(elements.back());
    elements.pop_back();
    return true;
  }
  bool RedoAction() {
    if (linesUndo.empty() || destroyed.count(linesUndo.back()) != 0) return false;
    elements.push_back(linesUndo.back());
    linesUndo.pop_back();
    return true;
  }

  int nextId = 1;
};

// A step that records what was asked of it and answers as told.
class ScriptedCommand : public Command {
 public:
  ScriptedCommand(std::string name, std::vector<std::string>* log)
      : name(std::move(name)), log(log) {}
  std::string ToString() const override { return name; }
  bool Excute() override {
    log->push_back("excute " + name);
    return excuteResult;
  }
  bool Undo() override {
    log->push_back("undo " + name);
    return undoResult;
  }

  std::string name;
  std::vector<std::string>* log;
  bool excuteResult = true;
  bool undoResult = true;
};

class CommandBase : public Command {
  bool Excute() override { return true; }
  bool Undo() override { return true; }
};

TEST(Command, Texts) {
  EXPECT_EQ(CommandBase().ToString(), "This is a command without info");
  EXPECT_EQ(AddLineCommand(nullptr, nullptr).ToString(), "AddLineCommand");
}

TEST(AddLineCommand, RunsOnlyTheActionAskedForAndReportsItsResult) {
  int excutes = 0;
  int undos = 0;
  AddLineCommand command([&] { return ++excutes, true; }, [&] { return ++undos, false; });
  EXPECT_EQ(excutes + undos, 0);
  EXPECT_FALSE(command.Undo());
  EXPECT_EQ(undos, 1);
  EXPECT_TRUE(command.Excute());
  EXPECT_EQ(excutes, 1);
  // Missing actions cannot act.
  AddLineCommand empty(nullptr, nullptr);
  EXPECT_FALSE(empty.Excute());
  EXPECT_FALSE(empty.Undo());
}

TEST(CommandPool, FreshPool) {
  CommandPool pools[] = {CommandPool(100), CommandPool()};
  for (CommandPool& pool : pools) {
    EXPECT_EQ(pool.ToString(), "this pool has 0 to redo command left and 0 to undo command left");
    EXPECT_EQ(pool.GetNextUndoCommandInfo(), "no command");
    EXPECT_EQ(pool.GetNextRedoCommandInfo(), "no command");
    pool.Undo();
    pool.Redo();
    EXPECT_EQ(pool.TotalCommandCount(), 0);
  }
}

TEST(CommandPool, UndoAndRedoMoveStepsBetweenTheSides) {
  std::vector<std::string> log;
  CommandPool pool(100);
  for (const char* name : {"a", "b", "c"}) {
    pool.Register(std::make_shared<ScriptedCommand>(name, &log));
  }
  EXPECT_TRUE(log.empty()) << "registering does not perform the step";
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "c");

  pool.Undo();
  pool.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b"}));
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "a");
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "b");
  EXPECT_EQ(pool.ToString(), "this pool has 2 to redo command left and 1 to undo command left");

  pool.Redo();
  EXPECT_EQ(log.back(), "excute b");
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "b");
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "c");
  EXPECT_EQ(pool.ToUndoCommandCount(), 2);
  EXPECT_EQ(pool.TotalCommandCount(), 2);
  EXPECT_EQ(pool.ToRedoCommandCount(), 1);

  pool.Register(std::make_shared<ScriptedCommand>("d", &log));
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "no command");
  pool.Redo();
  EXPECT_EQ(log.back(), "excute b") << "redo after a new step does nothing";
  EXPECT_EQ(pool.ToUndoCommandCount(), 3);
}

TEST(CommandPool, OldestStepIsForgottenPastTheLimit) {
  FakePage page;
  for (int i = 0; i < 101; ++i) page.Draw();
  EXPECT_EQ(page.pool.TotalCommandCount(), 100);
  for (int i = 0; i < 101; ++i) page.pool.Undo();
  EXPECT_EQ(page.Visible(), std::vector<int>{1});
  EXPECT_EQ(page.pool.ToRedoCommandCount(), 100);
  EXPECT_EQ(page.pool.ToUndoCommandCount(), 0);
}

TEST(CommandPool, DefaultPoolKeepsOneStep) {
  std::vector<std::string> log;
  CommandPool pool;
  pool.Register(std::make_shared<ScriptedCommand>("a", &log));
  pool.Register(std::make_shared<ScriptedCommand>("b", &log));
  EXPECT_EQ(pool.ToUndoCommandCount(), 1);
  pool.Undo();
  pool.Undo();
  EXPECT_EQ(log, std::vector<std::string>{"undo b"});
}

TEST(CommandPool, SizeLimits) {
  try {
    CommandPool pool(-1);
    ADD_FAILURE() << "a negative size is refused";
  } catch (const ArgumentOutOfRangeError& e) {
    EXPECT_EQ(e.paramName(), "capacity");
  }
  // A pool without room keeps nothing and does not fail.
  std::vector<std::string> log;
  CommandPool none(0);
  none.Register(std::make_shared<ScriptedCommand>("a", &log));
  none.Undo();
  EXPECT_EQ(none.TotalCommandCount(), 0);
  EXPECT_TRUE(log.empty());
}

TEST(CommandPool, NullCommandIsIgnored) {
  std::vector<std::string> log;
  CommandPool pool(4);
  pool.Register(std::make_shared<ScriptedCommand>("a", &log));
  pool.Undo();
  pool.Register(nullptr);
  EXPECT_EQ(pool.ToUndoCommandCount(), 0);
  EXPECT_EQ(pool.ToRedoCommandCount(), 1);
}

TEST(CommandPool, StepsThatCannotActAreDropped) {
  std::vector<std::string> log;
  CommandPool pool(100);
  auto a = std::make_shared<ScriptedCommand>("a", &log);
  auto b = std::make_shared<ScriptedCommand>("b", &log);
  auto c = std::make_shared<ScriptedCommand>("c", &log);
  pool.Register(a);
  pool.Register(b);
  pool.Register(c);

  c->undoResult = false;
  pool.Undo();  // c leaves and is not offered for redo
  EXPECT_EQ(pool.ToUndoCommandCount(), 2);
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "no command");

  pool.Undo();
  pool.Undo();
  b->excuteResult = false;
  pool.Redo();  // a comes back
  pool.Redo();  // b leaves and is not offered for undo
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.ToUndoCommandCount(), 1);
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "a");
  EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "undo a", "excute a", "excute b"}));
  EXPECT_EQ(b.use_count(), 1) << "the pool keeps no handle to a dropped step";
  EXPECT_EQ(c.use_count(), 1);
}

TEST(CommandPoolOnPage, DrawUndoRedoThenDrawEndsRedo) {
  FakePage page;
  page.Draw();
  page.Draw();
  const int third = page.Draw();
  page.pool.Undo();
  page.pool.Undo();
  EXPECT_EQ(page.Visible(), std::vector<int>{1});
  page.pool.Redo();
  EXPECT_EQ(page.Visible(), (std::vector<int>{1, 2}));
  page.Draw();
  page.pool.Redo();
  EXPECT_EQ(page.Visible(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(page.destroyed.count(third), 1u);
  EXPECT_EQ(page.pool.GetNextUndoCommandInfo(), "AddLineCommand");
}

TEST(CommandPoolOnPage, StepsOfAPutAwayPageAreDroppedWithoutEffect) {
  FakePage page;
  for (int i = 0; i < 3; ++i) page.Draw();
  page.pool.Undo();  // element 3 aside
  page.PutAway();    // 1 and 2 flattened, 3 destroyed

  page.pool.Redo();  // 3 is gone
  EXPECT_EQ(page.pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(page.pool.ToUndoCommandCount(), 2);
  EXPECT_EQ(page.linesUndo, std::vector<int>{3}) << "the gone element stays aside";

  page.pool.Undo();  // nothing left on the page to take
  EXPECT_EQ(page.pool.ToUndoCommandCount(), 1);
  EXPECT_EQ(page.pool.ToRedoCommandCount(), 0);
  EXPECT_TRUE(page.Visible().empty());
  EXPECT_EQ(page.linesUndo, std::vector<int>{3});
}

}  // namespace
}  // namespace pomelu
