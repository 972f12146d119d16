// Interface texts by key, the --lang option, the small text behaviours' frame counts and the
// interstitial request.
#include "ui/localization.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "app/options.h"
#include "app/test_support.h"
#include "engine/engine.h"
#include "engine/frontend/headless.h"
#include "model/game_info.h"

namespace pomelu {
namespace {

// ----- the table -----

TEST(Localization, SystemLanguageChoosesTheTable) {
  struct Case {
    const char* system;
    const char* language;
  };
  // Matching ignores case, and only plain and simplified Chinese select the Chinese table.
  // Everything else, an empty name included, falls to English.
  const Case cases[] = {
      {"Chinese", "Chinese"},           {"chinese", "Chinese"},
      {"ChineseSimplified", "Chinese"}, {"ChineseTraditional", "English"},
      {"English", "English"},           {"Japanese", "English"},
      {"Unknown", "English"},           {"", "English"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    // The fake reader returns a one-line table whose text is the requested path. GetValue("k")
    // therefore shows which file the entries came from, not just which one was asked for.
    LocalizationManager m(c.system, [&](const std::string& path) -> std::optional<std::string> {
      asked.push_back(path);
      return "k=" + path;
    });
    EXPECT_EQ(m.language, c.language) << c.system;
    // Exactly one request: the language is settled before reading, without trying one table after
    // another.
    ASSERT_EQ(asked.size(), 1u) << c.system;
    EXPECT_EQ(asked[0], std::string("lang/") + c.language);
    EXPECT_EQ(m.GetValue("k"), asked[0]) << c.system;
  }
}

TEST(Localization, LinesOfAFile) {
  LocalizationManager m("English", [](const std::string&) { return std::nullopt; });
  EXPECT_TRUE(m.dic.empty());  // no language file: an empty table, no failure
  // The byte order mark must be dropped, or the first key would not be "first". It stands in a
  // literal of its own because a hex escape takes in every hex digit that follows, and the "f" of
  // "first" is one.
  m.AddLines(
      "\xEF\xBB\xBF"
      "first=One\n"
      "two=a=b=c\n"       // the text ends at the second "="
      "\n"                // empty line
      "no equals sign\n"  // no entry
      "crlf=Kept\r\n"     // the carriage return belongs to the text
      "empty=\n"
      "first=Again\n"  // a repeated key keeps the first text
      "中文=文字\n"
      "last=No line feed");
  const std::map<std::string, std::string> expected{{"first", "One"},   {"two", "a"},
                                                    {"crlf", "Kept\r"}, {"empty", ""},
                                                    {"中文", "文字"},   {"last", "No line feed"}};
  const std::map<std::string, std::string> actual(m.dic.begin(), m.dic.end());
  EXPECT_EQ(actual, expected);
  // An entry with an empty text and an absent entry are different results: an empty string against
  // no value.
  EXPECT_EQ(m.GetValue("empty"), "");
  EXPECT_EQ(m.GetValue("missing"), std::nullopt);
  EXPECT_EQ(m.GetValue("no equals sign"), std::nullopt);
}

engine::EngineConfig SmallEngine(const std::string& language,
                                 const std::string& assetDir = POMELU_ASSET_DIR) {
  engine::EngineConfig c;
  c.screenWidth = 120;
  c.screenHeight = 240;
  c.systemLanguage = language;
  c.assetDir = assetDir;
  return c;
}

TEST(Localization, ShippedTablesHoldTheSystemsKeysInBothLanguages) {
  const char* keys[] = {"isTutorial",           "isDeleteTheFile",       "isOpenTheFile",
                        "noSavedProject",       "projectListUnreadable", "deleteInvalidName",
                        "deleteListUnreadable", "deleteFolderFailed",    "deleteListNotUpdated"};
  std::map<std::string, std::map<std::string, std::string>> tables;
  for (const char* lang : {"Chinese", "English"}) {
    engine::Engine e(SmallEngine(lang));
    LocalizationManager& m = LocalizationManager::GetInstance(e);
    EXPECT_EQ(m.language, lang);
    for (const char* k : keys) {
      std::optional<std::string> v = m.GetValue(k);
      ASSERT_TRUE(v) << lang << " " << k;
      EXPECT_FALSE(v->empty());
      // AddLines keeps a carriage return as part of the text, so a table saved with CRLF line ends
      // would carry one into each of its texts. This check catches that.
      EXPECT_EQ(v->find('\r'), std::string::npos) << "line ends of " << lang;
    }
    // Copied into an ordered map, so the key lists compared at the end are sorted alike whatever
    // order the tables hold their entries in.
    tables[lang] = {m.dic.begin(), m.dic.end()};
  }
  EXPECT_NE(tables["Chinese"]["isTutorial"], tables["English"]["isTutorial"]);
  // Every key the interface may use exists in both languages.
  std::vector<std::string> zh, en;
  for (auto& [k, v] : tables["Chinese"]) zh.push_back(k);
  for (auto& [k, v] : tables["English"]) en.push_back(k);
  EXPECT_EQ(zh, en);
}

TEST(Localization, OneTablePerEngineLanguage) {
  engine::Engine zh(SmallEngine("Chinese"));
  LocalizationManager* first = &LocalizationManager::GetInstance(zh);
  // The same address, not merely equal contents: a second request must not build another table.
  EXPECT_EQ(&LocalizationManager::GetInstance(zh), first);
  EXPECT_EQ(first->language, "Chinese");
  // A later engine of another language (another run) does not see the first one's texts.
  engine::Engine en(SmallEngine("ChineseTraditional"));
  // The first engine is still alive here, so the table has to follow the engine passed in and not
  // whichever language was asked for first. ChineseTraditional stands for a system language that
  // maps to English.
  EXPECT_EQ(LocalizationManager::GetInstance(en).language, "English");
}

TEST(Localization, InterfaceTitlesComeFromTheTableOfTheLanguage) {
  struct Case {
    const char* window;
    const char* text;  // path of the text below the window
    const char* key;
  };
  const Case cases[] = {
      {"Win_Menu", "Title", "titleMenu"},
      {"Win_Menu", "Content/Text_Close", "quit"},
      {"Win_PenColor", "Title", "titlePenColor"},
      {"Win_EraseSize", "Title", "titleEraseSize"},
      {"Win_ShapeTool", "Title", "titleShapeTool"},
      {"Win_Open", "Img_bg/Title", "titleOpen"},
      {"Win_PenColor", "container/Text_Pressure", "pressureOn"},
  };
  // Both languages are needed: a text left at a built-in English fallback could pass the English
  // round, but not the Chinese one.
  for (const char* lang : {"Chinese", "English"}) {
    testing::Editor ed(120, 240, "desktop", lang);
    const LocalizationManager& m = LocalizationManager::GetInstance(*ed.engine);
    // Checked first, since the expected texts are read from this same table and would agree with
    // the wrong language too.
    ASSERT_EQ(m.language, lang);
    for (const Case& c : cases) {
      engine::SceneObject* win = ed.engine->scene().FindAny(c.window);
      ASSERT_TRUE(win) << c.window;
      engine::SceneObject* o = win->Find(c.text);
      ASSERT_TRUE(o) << c.window << "/" << c.text;
      // Fetched as an optional, so a key missing from the table stops the test instead of matching
      // a widget that is empty for the same reason.
      std::optional<std::string> expected = m.GetValue(c.key);
      ASSERT_TRUE(expected) << lang << " " << c.key;
      EXPECT_EQ(o->GetComponent<engine::Text>()->text(), *expected)
          << lang << " " << c.window << "/" << c.text;
    }
  }
}

// ----- the --lang option -----

TEST(Localization, LangOption) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> language;  // nothing: the arguments are refused
  };
  // No option gives an empty language, not a default one. An accepted name is returned in its
  // standard spelling, "english" as "English". ChineseTraditional is refused here although it is
  // accepted as a system language, and a bare --lang lacks its value.
  const Case cases[] = {
      {{}, ""},
      {{"--lang", "Chinese"}, "Chinese"},
      {{"--lang", "english"}, "English"},
      {{"--headless", "--script", "s", "--lang", "English"}, "English"},
      {{"--lang", "French"}, std::nullopt},
      {{"--lang", "ChineseTraditional"}, std::nullopt},
      {{"--lang"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Options> o = ParseOptions(c.args, error);
    // back() on an empty vector is undefined, hence the separate label for the case without
    // arguments.
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    if (!c.language) {
      EXPECT_FALSE(o) << shown;
      // A refusal must also explain itself: no options and an empty error would leave the caller
      // nothing to report.
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    ASSERT_TRUE(o) << shown << ": " << error;
    EXPECT_EQ(o->language, *c.language) << shown;
  }
}

// ----- behaviours, frame by frame -----

struct BehaviourScene {
  explicit BehaviourScene(const std::string& language = "English",
                          const std::string& assetDir = POMELU_ASSET_DIR)
      : engine(SmallEngine(language, assetDir)), driver(engine, 1 / 30.0) {}
  engine::SceneObject* Widget(const std::string& name, bool active = true) {
    engine::SceneObject* o = engine.scene().CreateObject(name);
    // Set before any behaviour is added, so one added to a hidden widget gets its first OnEnable
    // when the test shows the object, not while the scene is being set up.
    o->SetActive(active);
    o->AddComponent<engine::RectTransform>();
    // Not empty, so that a later "" proves the behaviour cleared the text.
    o->AddComponent<engine::Text>()->set_text("placeholder");
    return o;
  }
  // Declared before the driver, which is constructed from it: members are built in this order and
  // destroyed in reverse.
  engine::Engine engine;
  engine::HeadlessDriver driver;
};

TEST(Localization, LocalizationTextFillsItsWidgetBeforeTheFirstFrame) {
  for (const char* lang : {"Chinese", "English"}) {
    BehaviourScene s(lang);
    std::string expected = *LocalizationManager::GetInstance(s.engine).GetValue("isOpenTheFile");
    engine::SceneObject* known = s.Widget("known");
    // The key is assigned after AddComponent and still counts, because Start reads it only once
    // the first frame runs.
    known->AddComponent<LocalizationText>()->key = "isOpenTheFile";
    engine::SceneObject* unknown = s.Widget("unknown");
    unknown->AddComponent<LocalizationText>()->key = "noSuchKey";
    s.driver.Frame();
    EXPECT_EQ(known->GetComponent<engine::Text>()->text(), expected) << lang;
    // The placeholder is replaced even for an unknown key: GetValue yields nothing, and Start
    // writes an empty string in its place.
    EXPECT_EQ(unknown->GetComponent<engine::Text>()->text(), "") << lang;
  }
}

TEST(Localization, SetTextSetsLabelAndFolderName) {
  BehaviourScene s;
  engine::SceneObject* item = s.Widget("Image_bg");
  auto* st = item->AddComponent<SetText>();
  st->imgname = item->GetComponent<engine::Text>();
  st->Text("File20240101120000");
  EXPECT_EQ(st->filename, "File20240101120000");
  EXPECT_EQ(st->imgname->text(), "File20240101120000");
}

TEST(SmallBehaviours, DelayShoeTextRevealsOnThe202ndShownFrame) {
  BehaviourScene s;
  engine::SceneObject* target = s.Widget("target", false);
  engine::SceneObject* page = s.Widget("page", false);
  auto* d = page->AddComponent<DelayShoeText>();
  d->target = target->ref();
  s.driver.Frame(5);  // frames while the page is hidden do not count
  EXPECT_EQ(d->deltaTime, 0);
  page->SetActive(true);
  // Checked without a frame in between: SetActive runs OnEnable at once, and 20 becomes 200.
  EXPECT_EQ(d->delayTime, 20 * GameInfo::_tutorialSpeed);
  // Update compares before it counts, so frame n sees n - 1. Frame 201 sees 200, which is not
  // above 200; frame 202 sees 201 and reveals the target.
  s.driver.Frame(201);
  EXPECT_FALSE(target->activeSelf());
  s.driver.Frame();
  EXPECT_TRUE(target->activeSelf());
  // A second showing keeps counting and multiplies the delay again; the target stays shown.
  page->SetActive(false);
  page->SetActive(true);
  // 200 × 10. The count of 202 is now far below the delay, yet the target stays shown, because the
  // behaviour never hides it.
  EXPECT_EQ(d->delayTime, 2000);
  s.driver.Frame();
  EXPECT_TRUE(target->activeSelf());
  EXPECT_EQ(d->deltaTime, 203);
}

TEST(SmallBehaviours, DelayShoeTextStopsAtTheInt32Limit) {
  BehaviourScene s;
  engine::SceneObject* page = s.Widget("page", false);
  auto* d = page->AddComponent<DelayShoeText>();  // no target: nothing to reveal, no crash
  // Even steps show the page and odd ones hide it. Each showing multiplies by 10: the eighth gives
  // 2,000,000,000, which still fits, the ninth would give 20,000,000,000 and is held at the limit,
  // and the last three leave it there.
  for (int i = 0; i < 24; ++i) page->SetActive(i % 2 == 0);  // twelve showings
  EXPECT_EQ(d->delayTime, std::numeric_limits<int32_t>::max());
  d->deltaTime = std::numeric_limits<int32_t>::max();
  s.driver.Frame(2);
  EXPECT_EQ(d->deltaTime, std::numeric_limits<int32_t>::max());
}

TEST(SmallBehaviours, FontAnimGrowsByThreeToTheEndAndRestartsWhenShown) {
  BehaviourScene s;
  engine::SceneObject* o = s.Widget("title");
  auto* f = o->AddComponent<FontAnim>();
  engine::Text* text = o->GetComponent<engine::Text>();
  std::vector<float> sizes;
  for (int i = 0; i < 34; ++i) {
    s.driver.Frame();
    sizes.push_back(text->fontSize());
  }
  // Start fills in the behaviour's text pointer during the first frame; it would still be null
  // right after AddComponent.
  ASSERT_EQ(f->text, text);
  std::vector<float> expected;
  // 32 steps of 3 reach 96 exactly. The two further frames must leave the size alone, since Update
  // returns once fontSizeEnd is reached.
  for (int k = 1; k <= 32; ++k) expected.push_back(3.0f * k);
  expected.push_back(96);
  expected.push_back(96);
  EXPECT_EQ(sizes, expected);

  o->SetActive(false);
  s.driver.Frame(3);
  o->SetActive(true);
  // Showing the object resets the counter at once, but the widget's size is written only by the
  // next Update. That is why the first size seen after a restart is 3 and not 0.
  EXPECT_EQ(f->fontSize, 0);
  s.driver.Frame();
  EXPECT_EQ(text->fontSize(), 3);
}

// ----- the interstitial request -----

struct RecordingAds : engine::AdService {
  // Calls are counted in the owner, so the totals stay readable whatever becomes of the ad object.
  // The ad holds a plain reference, so it must not be used after its owner is gone.
  struct Ad : engine::InterstitialAd {
    explicit Ad(RecordingAds& o, std::string id) : owner(o), unit(std::move(id)) {}
    void LoadAd() override { ++owner.loads; }
    bool IsLoaded() const override { return false; }
    void Show() override { ++owner.shows; }
    const std::string& adUnitId() const override { return unit; }
    RecordingAds& owner;
    std::string unit;
  };
  void Initialize(const std::string& appId) override { initializedWith.push_back(appId); }
  std::unique_ptr<engine::InterstitialAd> CreateInterstitial(const std::string& id) override {
    createdFor.push_back(id);
    return std::make_unique<Ad>(*this, id);
  }
  std::vector<std::string> initializedWith, createdFor;
  int loads = 0, shows = 0;
};

TEST(Advertising, CreationInitialisesTheSdkAndLoadsOneInterstitial) {
  testing::Editor ed;
  Painter& p = ed.painter();
  // On the desktop the stand-in was asked at creation, and nothing ever loads.
  auto* desktop = dynamic_cast<engine::DesktopAdService*>(Inside(p).ads.adService.get());
  // The cast gives null if the editor was created with some other service, and the checks below
  // would then dereference it.
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(desktop->initialized());
  EXPECT_EQ(desktop->appId(), kAdSettings.appId);
  ASSERT_TRUE(Inside(p).ads.interstitial);
  EXPECT_EQ(Inside(p).ads.interstitial->adUnitId(), kAdSettings.interstitialAdUnitId);
  ed.driver->Frame(10);
  EXPECT_FALSE(Inside(p).ads.interstitial->IsLoaded());

  // What a platform SDK is asked: the configured identifiers, one load, nothing shown.
  Inside(p).ads.interstitial.reset();
  auto ads = std::make_unique<RecordingAds>();
  // Taken before the move: moving the unique_ptr hands over ownership and leaves the object where
  // it is, so `rec` stays valid while the painter holds the service.
  RecordingAds& rec = *ads;
  // This assignment destroys the desktop service, so `desktop` must not be used from here on.
  Inside(p).ads.adService = std::move(ads);
  Inside(p).ads.appId = "app-7";
  Inside(p).ads.adUnitId = "unit-9";
  // The identifiers are set beforehand because this call passes them on. The exact lists and
  // counts below also show that it initialises once, creates one ad and loads it once.
  Inside(p).ads.InitializeAds();
  EXPECT_EQ(rec.initializedWith, std::vector<std::string>{"app-7"});
  EXPECT_EQ(rec.createdFor, std::vector<std::string>{"unit-9"});
  EXPECT_EQ(rec.loads, 1);
  EXPECT_EQ(rec.shows, 0);
  Inside(p).ads.interstitial.reset();  // before the recorder it refers to goes
}

}  // namespace
}  // namespace pomelu
