// The script command `key` reaches the editor's keys as the window's keyboard does: undo and
// redo, page turns, play, save and closing a window, each from a script; an unknown key or
// modifier stops the script with its line number.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "app/test_support.h"

namespace pomelu {
namespace {

using testing::Editor;

struct KeyCase {
  const char* what;
  const char* before;  // script lines that set the case up
  const char* key;     // the combination under test
  std::function<bool(Editor&)> holds;
  bool holdsBefore = false;  // a key that must change nothing
};

TEST(ScriptKeys, ReachTheSameHandlersAsTheWindowsKeyboard) {
  auto strokes = [](Editor& ed) { return ed.page().elements.size(); };
  const KeyCase cases[] = {
      {"ctrl+z undoes a stroke", "drag 0 30 60 90 180 4\n", "ctrl+z",
       [&](Editor& ed) { return strokes(ed) == 0; }},
      {"z alone does not", "drag 0 30 60 90 180 4\n", "z",
       [&](Editor& ed) { return strokes(ed) == 1; }, true},
      {"ctrl+shift+z redoes", "drag 0 30 60 90 180 4\nkey ctrl+z\n", "Ctrl+Shift+Z",
       [&](Editor& ed) { return strokes(ed) == 1; }},
      {"ctrl+y redoes", "drag 0 30 60 90 180 4\nkey ctrl+z\n", "ctrl+y",
       [&](Editor& ed) { return strokes(ed) == 1; }},
      {"left turns back a page", "call OnBtnInsertClick\nframe 5\n", "left",
       [](Editor& ed) { return Inside(ed).ctx.cur_p == 0; }},
      {"right turns forward", "call OnBtnInsertClick\nframe 5\nkey left\nframe 5\n", "right",
       [](Editor& ed) { return Inside(ed).ctx.cur_p == 1; }},
      {"pageup turns back", "call OnBtnInsertClick\nframe 5\n", "pageup",
       [](Editor& ed) { return Inside(ed).ctx.cur_p == 0; }},
      {"space starts a play (saving first)", "", "space",
       [](Editor& ed) { return Inside(ed).playback.busy(); }},
      {"ctrl+space does not", "", "ctrl+space",
       [](Editor& ed) { return ed.state() != State::save && !Inside(ed).ctx.play_flag; }, true},
      // The save's file work runs on a thread of its own: under way or done by the release.
      {"ctrl+s saves", "", "ctrl+s",
       [](Editor& ed) {
         return ed.state() == State::save ||
                std::filesystem::exists(ed.root.path() / Inside(ed).ctx.projectFileName /
                                        "projectInfo.data");
       }},
      {"esc closes the layers window", "tap Btn_Layer\n", "esc",
       [](Editor& ed) { return !ed.engine->scene().Find("Win_Layer"); }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Editor ed;
    std::ostringstream err;
    ASSERT_EQ(ed.driver->RunScript(c.before, err), 0) << err.str();
    ASSERT_EQ(c.holds(ed), c.holdsBefore) << "before the key";
    const int64_t frames = ed.engine->clock().frameCount();
    ASSERT_EQ(ed.driver->RunScript(std::string("key ") + c.key + "\n", err), 0) << err.str();
    EXPECT_EQ(ed.engine->clock().frameCount(), frames + 2);  // the press and the release
    EXPECT_TRUE(c.holds(ed));
    EXPECT_FALSE(ed.engine->input().ctrl() || ed.engine->input().shift());  // all released
  }
}

TEST(ScriptKeys, AnUnknownKeyOrModifierStopsTheScriptAtItsLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"frame\nkey ctrl+j\n", "script line 2: unknown key 'j' in 'ctrl+j'"},
      {"key hyper+z\n", "script line 1: unknown modifier 'hyper' in 'hyper+z'"},
      {"key ctrl+ctrl+z\n", "script line 1: unknown modifier 'ctrl' in 'ctrl+ctrl+z'"},
      {"key ctrl+\n", "script line 1: unknown key '' in 'ctrl+'"},
      {"key\n", "script line 1: 'key' takes one key"},
  };
  Editor ed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::ostringstream err;
    EXPECT_EQ(ed.driver->RunScript(c.script, err), 2);
    EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace pomelu
