// The interface texts of the run: the key → text table of "lang/Chinese" or "lang/English",
// chosen from the device language. Subsystems take their tips from it, the interface its labels.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // Reads the tables of both languages now (start-up), so that a table made later for another
  // language, in a frame, reads no file.
  static void Preload(const engine::Engine& e);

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
  // The language files as Preload read them, by resource path, for the asset folder named.
  static std::unordered_map<std::string, std::optional<std::string>> preloaded_;
  static std::string preloaded_for_assets_;
};

// The text of `key` in the run's language; `fallback` when the table has no such key.
std::string Localized(const engine::Engine& e, const char* key, const std::string& fallback);
// The text of `key` in the run's language; the key itself when the table has none (a test holds
// both tables to every key the code names, so a user never meets one).
std::string TextOf(const engine::Engine& e, const char* key);
// `text` with every "{name}" replaced by `value`.
std::string WithValue(std::string text, const std::string& name, const std::string& value);

}  // namespace pomelu
