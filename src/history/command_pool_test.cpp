// Tests of CommandPool's undo and redo bookkeeping, its limit of steps, and dropping steps that
// cannot act, with scripted steps. The page history on real pages and page turns is tested in
// model/page_history_test.cpp.
#include "history/command_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "history/command.h"

namespace pomelu {
namespace {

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
  std::vector<std::string> log;
  CommandPool pool(3);
  for (const char* name : {"a", "b", "c", "d"}) {
    pool.Register(std::make_shared<ScriptedCommand>(name, &log));
  }
  EXPECT_EQ(pool.TotalCommandCount(), 3);
  for (int i = 0; i < 4; ++i) pool.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo d", "undo c", "undo b"}));
  EXPECT_EQ(pool.ToRedoCommandCount(), 3);
  EXPECT_EQ(pool.ToUndoCommandCount(), 0);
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

TEST(CommandPool, ForgottenActionsKeepTheStepsAndTheirTextsButActNoMore) {
  std::vector<std::string> log;
  CommandPool pool(100);
  auto a = std::make_shared<ScriptedCommand>("a", &log);
  auto b = std::make_shared<ScriptedCommand>("b", &log);
  pool.Register(a);
  pool.Register(b);
  pool.Register(std::make_shared<ScriptedCommand>("a", &log));
  pool.Undo();  // the second "a" waits for redo
  pool.ForgetActions();
  EXPECT_EQ(pool.ToUndoCommandCount(), 2);
  EXPECT_EQ(pool.ToRedoCommandCount(), 1);
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "b");
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "a");
  EXPECT_EQ(a.use_count(), 1) << "the pool holds the steps no more";
  log.clear();
  // Asked to act, each finds nothing and is dropped, as a step whose element is gone.
  pool.Redo();
  pool.Undo();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.ToUndoCommandCount(), 1);
  // New steps come as before, up to the limit.
  for (int i = 0; i < 120; ++i) pool.Register(std::make_shared<ScriptedCommand>("n", &log));
  EXPECT_EQ(pool.ToUndoCommandCount(), 100);
  pool.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo n"}));
}

// Steps made after a forgetting are newer than the forgotten ones on both sides: undo takes the
// new ones back first, then drops the forgotten ones in their order; the limit lets the oldest
// forgotten step go first; a second forgetting keeps the first one's steps beneath its own.
TEST(CommandPool, ForgottenStepsStayOlderThanTheStepsAfterThem) {
  std::vector<std::string> log;
  auto step = [&log](const char* name) { return std::make_shared<ScriptedCommand>(name, &log); };
  CommandPool pool(4);
  pool.Register(step("a"));
  pool.Register(step("a"));
  pool.Register(step("b"));
  pool.ForgetActions();
  pool.Register(step("n"));
  EXPECT_EQ(pool.ToUndoCommandCount(), 4);
  pool.Register(step("m"));  // full: the oldest forgotten "a" goes
  EXPECT_EQ(pool.ToUndoCommandCount(), 4);
  pool.Undo();
  pool.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"undo m", "undo n"}));
  EXPECT_EQ(pool.ToRedoCommandCount(), 2);
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "b");
  pool.ForgetActions();  // "n" and "m" are forgotten on the redo side, above nothing
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "n");
  pool.Undo();  // "b" is dropped
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "a");
  pool.Redo();  // "n" is dropped
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "m");
  EXPECT_EQ(pool.ToUndoCommandCount(), 1);
  EXPECT_EQ(pool.ToRedoCommandCount(), 1);
  EXPECT_EQ(log.size(), 2u) << "forgotten steps never act";
  pool.Register(step("z"));  // ends the redo side, forgotten steps too
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "no command");
  pool.Undo();
  pool.Undo();
  EXPECT_EQ(log.back(), "undo z");
  EXPECT_EQ(pool.ToUndoCommandCount(), 0);
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "no command");
}

}  // namespace
}  // namespace pomelu
