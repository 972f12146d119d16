// Every text of the interface is in the user's language: the whole interface is walked in
// English and in Chinese (every window opened, the "More" panel, the tutorial's pages, both kinds
// of question box), every key the scene's text widgets and the code name exists in both tables,
// and no text reads the same in both languages unless both tables give it, nor is wider than its
// place. The "More" panel is opaque and labels each of its buttons, each with an icon of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/test_support.h"
#include "model/localization.h"
#include "ui/localization.h"
#include "ui/ui_manager.h"
#include "ui/widget_factory.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

std::string PathOf(const engine::SceneObject* o) {
  std::string path = o->name();
  for (const engine::SceneObject* p = o->parent(); p; p = p->parent())
    path = p->name() + "/" + path;
  return path;
}

void Walk(engine::SceneObject* o, const std::function<void(engine::SceneObject*)>& f) {
  f(o);
  for (engine::SceneObject* c : o->children()) Walk(c, f);
}

// What the interface shows in one language: the text of every text widget by object path, as
// seen in any of the states the walk goes through, and the keys of the text behaviours.
struct Shown {
  std::map<std::string, std::set<std::string>> texts;
  // Shown texts wider than their rectangle, as "path: text".
  std::set<std::string> overflowing;
  std::set<std::string> keys;
  std::map<std::string, std::string> table;
};

Shown WalkInterface(const char* language) {
  Editor ed(360, 720, "desktop", language, /*firstStart=*/true);
  ed.driver->Frame(2);
  Shown out;
  const LocalizationManager& m = LocalizationManager::GetInstance(*ed.engine);
  out.table = {m.dic.begin(), m.dic.end()};
  auto collect = [&] {
    for (engine::SceneObject* root : ed.engine->scene().roots())
      Walk(root, [&](engine::SceneObject* o) {
        if (auto* t = o->GetComponent<engine::Text>(); t && !t->text().empty()) {
          out.texts[PathOf(o)].insert(t->text());
          if (o->activeInHierarchy() && t->text().find('\n') == std::string::npos) {
            const engine::Box b = t->rectTransform()->ScreenBox();
            if (MeasureTextWidth(t->text(), t->fontSize()) > b.x1 - b.x0 + 1)
              out.overflowing.insert(PathOf(o) + ": " + t->text());
          }
        }
        if (auto* l = o->GetComponent<LocalizationText>()) out.keys.insert(l->key);
      });
  };
  collect();  // the first-start question is up
  UIManager& ui = *ed.scene.ui;
  for (engine::SceneObject* w : ui.windows) {
    ui.ShowWindow(w->name());
    ed.driver->Frame(2);
    collect();
  }
  ui.CloseAllWindow();
  // The shared question box (deleting or opening a project).
  ui.MsgBox(testing::TableText(ed, "isDeleteTheFile"));
  ed.driver->Frame(2);
  collect();
  ed.engine->scene().FindAny("Msg_box(Clone)")->SetActive(false);
  EXPECT_TRUE(ed.driver->Tap("Btn_More"));
  collect();
  // The onion window's switch in its other position.
  ed.painter().SetOnionSkin({true, 1, 1});
  ui.ShowWindow("Win_Onion");
  ed.driver->Frame(2);
  collect();
  return out;
}

bool HasLetter(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isalpha(c) || c >= 0xE4) return true;  // Latin, or the lead byte of a CJK character
  }
  return false;
}

// The keys the code names: every literal of the key argument (the second) of Localized(e, key,
// fallback) and TextOf(e, key), and every constant of a key (its name ends in Tip, Key or
// Question), in the editor's sources.
std::set<std::string> KeysInTheCode() {
  const fs::path src = fs::path(POMELU_ASSET_DIR).parent_path() / "src";
  std::set<std::string> keys;
  const std::regex literal("\"([A-Za-z][A-Za-z0-9_]*)\"");
  const std::regex constant(R"(\bk\w*(?:Tip|Key|Question)\s*=\s*"([A-Za-z][A-Za-z0-9_]*)\")");
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.ends_with("_test.cpp")) continue;
    if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string code = ss.str();
    for (auto it = std::sregex_iterator(code.begin(), code.end(), constant);
         it != std::sregex_iterator(); ++it)
      keys.insert((*it)[1]);
    for (const char* call : {"Localized(", "TextOf("}) {
      for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        if (at > 0 &&
            (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_'))
          continue;
        // The arguments up to the closing parenthesis, split at their top-level commas.
        std::vector<std::string> args(1);
        int depth = 0;
        bool quoted = false;
        for (size_t i = at + std::string_view(call).size(); i < code.size(); ++i) {
          const char c = code[i];
          if (c == '"' && code[i - 1] != '\\') quoted = !quoted;
          if (!quoted && (c == '(' || c == '{')) ++depth;
          if (!quoted && (c == ')' || c == '}') && depth-- == 0) break;
          if (!quoted && c == ',' && depth == 0)
            args.emplace_back();
          else
            args.back() += c;
        }
        if (args.size() < 2 || args[1].find("const char*") != std::string::npos) continue;
        for (auto it = std::sregex_iterator(args[1].begin(), args[1].end(), literal);
             it != std::sregex_iterator(); ++it)
          keys.insert((*it)[1]);
      }
    }
  }
  return keys;
}

TEST(InterfaceTexts, EveryTextComesFromTheTableOfItsLanguage) {
  const Shown en = WalkInterface("English"), zh = WalkInterface("Chinese");
  ASSERT_GT(en.texts.size(), 50u) << "the walk saw the interface";
  std::set<std::string> enKeys, zhKeys;
  for (const auto& [k, v] : en.table) enKeys.insert(k);
  for (const auto& [k, v] : zh.table) zhKeys.insert(k);
  EXPECT_EQ(enKeys, zhKeys) << "both tables hold the same keys";

  std::set<std::string> named = KeysInTheCode();
  ASSERT_GT(named.size(), 30u) << "the sources were read";
  named.insert(en.keys.begin(), en.keys.end());
  for (const std::string& key : named) {
    EXPECT_TRUE(enKeys.count(key)) << "'" << key << "' has no English text";
    EXPECT_TRUE(zhKeys.count(key)) << "'" << key << "' has no Chinese text";
  }

  // A text that reads the same in both languages came from neither table, unless both tables
  // give that very text.
  std::set<std::string> inBoth;
  for (const auto& [k, v] : en.table)
    if (auto it = zh.table.find(k); it != zh.table.end() && it->second == v) inBoth.insert(v);
  int compared = 0;
  for (const auto& [path, texts] : en.texts) {
    auto other = zh.texts.find(path);
    if (other == zh.texts.end()) continue;
    for (const std::string& t : texts) {
      if (!HasLetter(t) || !other->second.count(t)) continue;
      EXPECT_TRUE(inBoth.count(t)) << path << " reads '" << t << "' in both languages";
    }
    ++compared;
  }
  EXPECT_GT(compared, 50);
  // And every text fits its place, in both languages.
  for (const Shown* s : {&en, &zh})
    for (const std::string& o : s->overflowing) ADD_FAILURE() << "wider than its place: " << o;
}

TEST(InterfaceTexts, TheMorePanelLabelsEachButtonAndGivesItAnIconOfItsOwn) {
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    Editor ed(360, 720, "desktop", language);
    ASSERT_TRUE(ed.driver->Tap("Btn_More"));
    engine::SceneObject* panel = ed.engine->scene().FindAny("Panel_botom_container");
    ASSERT_NE(panel, nullptr);
    auto* bg = panel->GetComponent<engine::Image>();
    EXPECT_EQ(bg->color().a, 1.0f) << "the panel is opaque";
    std::map<std::string, std::string> iconOf;
    Walk(panel, [&](engine::SceneObject* o) {
      if (!o->name().starts_with("Btn_")) return;
      SCOPED_TRACE(o->name());
      engine::SceneObject* label = o->Find("Text_Label");
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(HasLetter(label->GetComponent<engine::Text>()->text()));
      const std::string icon = o->Find("Icon")->GetComponent<engine::Image>()->resourcePath();
      for (const auto& [other, path] : iconOf)
        EXPECT_NE(path, icon) << "the same icon as " << other;
      iconOf[o->name()] = icon;
    });
    EXPECT_GE(iconOf.size(), 11u);
    // Copying a layer is not copying a selection.
    engine::SceneObject* copyPic = ed.engine->scene().FindAny("Btn_CopyPic");
    ASSERT_NE(copyPic, nullptr);
    EXPECT_NE(iconOf["Btn_Cpy"],
              copyPic->Find("Icon")->GetComponent<engine::Image>()->resourcePath());
    // The layer button names what it will do: copy, then paste once a layer is held.
    ed.painter().OnBtnCpyClick();
    ed.driver->Frame();
    EXPECT_EQ(panel->Find("Btn_Cpy/Text_Label")->GetComponent<engine::Text>()->text(),
              testing::TableText(ed, "pasteLayer"));
  }
}

}  // namespace
}  // namespace pomelu
