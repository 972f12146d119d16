// The tool state machine on its own: which hooks run when, for changes through the machine and
// for assignments made to GameState.state directly, and where a temporary state returns to.
#include "model/tool_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pomelu {
namespace {

using Log = std::vector<std::string>;

// A state that writes down every hook run on it.
class Recorder : public ToolState {
 public:
  Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void Enter() override { log_->push_back("enter " + name_); }
  void Leave() override { log_->push_back("leave " + name_); }
  void Frame() override { log_->push_back("frame " + name_); }

 private:
  std::string name_;
  Log* log_;
};

// A machine with recorders for stop, draw, canvasOp and drawRectangle; play has no handler.
struct Machine {
  Machine() {
    states.Register(State::stop, &stop);
    states.Register(State::draw, &draw);
    states.Register(State::canvasOp, &canvas);
    states.Register(State::drawRectangle, &rectangle);
  }
  // What was logged since the last call.
  Log Take() { return std::exchange(log, {}); }

  Log log;
  GameState game;
  ToolStates states{game};
  Recorder stop{"stop", &log}, draw{"draw", &log}, canvas{"canvas", &log},
      rectangle{"rectangle", &log};
};

TEST(ToolStates, ChangeLeavesTheOldStateAndEntersTheNewAtOnce) {
  Machine m;
  m.states.Change(State::draw);
  EXPECT_EQ(m.game.state, State::draw);
  EXPECT_EQ(m.Take(), (Log{"leave stop", "enter draw"}));
  m.states.Frame();
  m.states.Frame();
  EXPECT_EQ(m.Take(), (Log{"frame draw", "frame draw"}));
  m.states.Change(State::draw);  // already there: nothing is left or entered
  EXPECT_TRUE(m.Take().empty());
  // A state without a handler is entered silently and takes no frames.
  m.states.Change(State::play);
  m.states.Frame();
  m.states.Change(State::stop);
  EXPECT_EQ(m.Take(), (Log{"leave draw", "enter stop"}));
}

TEST(ToolStates, AnAssignmentToTheStateIsNoticedAtTheNextFrame) {
  Machine m;
  m.game.state = State::drawRectangle;
  EXPECT_TRUE(m.Take().empty());
  m.states.Frame();
  EXPECT_EQ(m.Take(), (Log{"leave stop", "enter rectangle", "frame rectangle"}));

  // Assigned and put back before a frame: nothing changed.
  m.game.state = State::draw;
  m.game.state = State::drawRectangle;
  m.states.Frame();
  EXPECT_EQ(m.Take(), (Log{"frame rectangle"}));

  // A change through the machine first runs the hooks of an assignment not yet noticed, so
  // every state entered is also left.
  m.game.state = State::draw;
  m.states.Change(State::stop);
  EXPECT_EQ(m.Take(), (Log{"leave rectangle", "enter draw", "leave draw", "enter stop"}));
}

TEST(ToolStates, AHookThatAssignsTheStateIsFollowedAtOnce) {
  Machine m;
  // Entering draw sends the tool on to the rectangle, as a state may when it cannot start.
  class Redirect : public ToolState {
   public:
    explicit Redirect(Machine& m) : m_(m) {}
    void Enter() override {
      m_.log.push_back("enter redirect");
      m_.game.state = State::drawRectangle;
    }
    void Frame() override { m_.log.push_back("frame redirect"); }

   private:
    Machine& m_;
  } redirect(m);
  m.states.Register(State::draw, &redirect);
  m.states.Change(State::draw);
  EXPECT_EQ(m.game.state, State::drawRectangle);
  EXPECT_EQ(m.Take(), (Log{"leave stop", "enter redirect", "enter rectangle"}));
  m.states.Frame();
  EXPECT_EQ(m.Take(), (Log{"frame rectangle"}));
}

TEST(ToolStates, ATemporaryStateReturnsWhereItWasEnteredFromOrWhereItWasTold) {
  struct Case {
    const char* name;
    State from;
    bool toldWhere;  // ChangeTemporary(s, back) rather than ChangeTemporary(s)
    State back;
    Log hooks;  // from entering the temporary state to having returned
  };
  const Case cases[] = {
      {"back to the tool it was entered from",
       State::drawRectangle,
       false,
       State::drawRectangle,
       {"leave rectangle", "enter canvas", "frame canvas", "leave canvas", "enter rectangle"}},
      {"to the state it was told",
       State::draw,
       true,
       State::stop,
       {"leave draw", "enter canvas", "frame canvas", "leave canvas", "enter stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.states.Change(c.from);
    m.Take();
    if (c.toldWhere)
      m.states.ChangeTemporary(State::canvasOp, c.back);
    else
      m.states.ChangeTemporary(State::canvasOp);
    EXPECT_EQ(m.game.state, State::canvasOp);
    EXPECT_EQ(m.game.last_state, c.back);
    // While the temporary state runs, the tool in use is the one it returns to.
    EXPECT_EQ(m.states.Tool(), c.back);
    m.states.Frame();
    EXPECT_EQ(m.states.Tool(), c.back);
    m.states.Return();
    EXPECT_EQ(m.game.state, c.back);
    EXPECT_EQ(m.Take(), c.hooks);
  }
}

TEST(ToolStates, OneHandlerOfTwoStatesIsNotLeftBetweenThem) {
  Machine m;
  m.states.Register(State::draw, &m.stop);  // one tool idles in stop and works in draw
  m.states.Change(State::draw);
  m.game.state = State::stop;  // also an assignment noticed later
  m.states.Frame();
  EXPECT_EQ(m.Take(), (Log{"frame stop"}));
  m.states.Change(State::draw);
  m.states.Change(State::drawRectangle);
  m.states.Change(State::draw);
  EXPECT_EQ(m.Take(), (Log{"leave stop", "enter rectangle", "leave rectangle", "enter stop"}));
}

TEST(ToolStates, ToolIsTheStateItselfOutsideATemporaryOne) {
  Machine m;
  m.game.last_state = State::draw;  // left over from an earlier gesture
  m.states.Change(State::drawRectangle);
  EXPECT_EQ(m.states.Tool(), State::drawRectangle);
  m.game.state = State::play;  // also before the machine has noticed it
  EXPECT_EQ(m.states.Tool(), State::play);
}

}  // namespace
}  // namespace pomelu
