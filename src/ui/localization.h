// Interface texts in the device language, and the small text behaviours of the interface:
// LocalizationManager (the key → text table of "lang/Chinese" or "lang/English"),
// LocalizationText (a text widget filled from a key), SetText (the record on a project-list
// item), DelayShoeText (reveals an object a number of shown frames later) and FontAnim (a text
// that grows in). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace engine {
class Engine;
}

namespace pomelu {

class LocalizationManager {
 public:
  static constexpr const char* chinese = "Chinese";
  static constexpr const char* english = "English";

  // The table of the run, made on first use from the engine's system language and its
  // resources. The language stays fixed for as long as that engine runs.
  static LocalizationManager& GetInstance(const engine::Engine& e);

  // Reads the text resource at a path ("lang/Chinese"); nothing when it does not exist.
  using ResourceReader = std::function<std::optional<std::string>(const std::string& path)>;
  // Chooses the language for `systemLanguage` and loads its table through `read`.
  LocalizationManager(const std::string& systemLanguage, const ResourceReader& read);

  // "Chinese" for the simplified-Chinese names a game engine reports ("chinese", "Chinese",
  // "ChineseSimplified"); "English" for every other name, traditional Chinese included.
  static std::string LanguageFor(const std::string& systemLanguage);

  // Adds the lines of a language file: "key=text" separated by line feeds. The text ends at the
  // next "=" (so it cannot contain one); a carriage return before the line feed stays part of
  // the text. Lines without "=" are skipped, and the first of two equal keys is kept.
  void AddLines(std::string_view fileText);

  // The text for `key`; nothing when the key is absent (no other language, not the key).
  std::optional<std::string> GetValue(const std::string& key) const;

  std::string language;
  std::unordered_map<std::string, std::string> dic;

 private:
  static std::unique_ptr<LocalizationManager> _instance;
  // What the instance was made from: a process that runs several engines one after another
  // (the tests) gets a new table when an engine's language or asset folder differs.
  std::string made_for_language_, made_for_assets_;
};

// Sets its object's text widget from the table before the first frame. An absent key leaves the
// widget empty. The language never changes during a run, so the text is set once.
class LocalizationText : public engine::Behaviour {
 public:
  std::string key = " ";
  void Start() override;
};

// The record carried by each item of the project list; the confirmation box takes its fields
// over when the item is tapped or held.
class SetText : public engine::Behaviour {
 public:
  engine::Text* imgname = nullptr;  // the label showing the project's name
  std::string filename;             // the project folder name handed to opening and deleting
  int32_t mainVersion = 0;
  int32_t subVersion = 0;
  int32_t releaseNum = 0;

  // Sets both the label and `filename` to `t`.
  void Text(const std::string& t);
};

// Shows `target` once its own object has been shown for more than delayTime × the tutorial
// speed frames (on the 202nd frame with the initial values). The frame count is not restarted
// at a later showing, and each showing multiplies delayTime again; both stop at the int32 limit
// instead of wrapping round.
class DelayShoeText : public engine::Behaviour {
 public:
  int32_t delayTime = 20;
  int32_t deltaTime = 0;     // frames counted while shown
  engine::ObjectRef target;  // the object to reveal

  void OnEnable() override;
  void Update() override;
};

// Grows its text widget's font size from 0 by 3 each frame until it reaches fontSizeEnd;
// restarts at 0 every time its object is shown.
class FontAnim : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;  // its own text widget, taken before the first frame
  int32_t fontSizeEnd = 96;
  int32_t fontSize = 0;
  bool begin = false;

  void OnEnable() override;
  void Start() override;
  void Update() override;
  static constexpr int32_t kStep = 3;  // font size units per frame
};

}  // namespace pomelu
