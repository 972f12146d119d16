// The text table of the run. Main thread only.
#include "model/localization.h"

#include <sstream>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"

namespace pomelu {
namespace {

// An empty path and a failed read both give nullopt, while an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::vector<uint8_t> bytes;
  // A language table is a few kilobytes; the bound only keeps a wrong file from filling memory.
  if (engine::ReadWholeFile(path, bytes, size_t{16} << 20)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// ----- LocalizationManager -----

std::unique_ptr<LocalizationManager> LocalizationManager::_instance;
// Resource path to file text. A file that could not be read is kept as nullopt, so it counts as
// looked up and is not tried again.
std::unordered_map<std::string, std::optional<std::string>> LocalizationManager::preloaded_;
std::string LocalizationManager::preloaded_for_assets_;

void LocalizationManager::Preload(const engine::Engine& e) {
  // The texts belong to one asset folder: a second call for the same folder does nothing, and
  // another folder replaces them all.
  if (preloaded_for_assets_ == e.assetDir() && !preloaded_.empty()) return;
  preloaded_.clear();
  preloaded_for_assets_ = e.assetDir();
  for (const char* language : {chinese, english}) {
    const std::string path = std::string("lang/") + language;
    preloaded_[path] = ReadFile(e.ResourcePath(path));
  }
}

LocalizationManager& LocalizationManager::GetInstance(const engine::Engine& e) {
  const std::string& systemLanguage = e.device().systemLanguage;
  // The table is rebuilt when the system language or the asset folder differs from what it was
  // made for, which ends the life of the object behind any reference returned earlier.
  if (!_instance || _instance->made_for_language_ != systemLanguage ||
      _instance->made_for_assets_ != e.assetDir()) {
    _instance = std::make_unique<LocalizationManager>(
        systemLanguage, [&e](const std::string& path) -> std::optional<std::string> {
          // Preloaded texts serve only the folder they were read from; otherwise, or for a path
          // not preloaded, the file is read now.
          if (preloaded_for_assets_ == e.assetDir())
            if (auto it = preloaded_.find(path); it != preloaded_.end()) return it->second;
          return ReadFile(e.ResourcePath(path));
        });
    _instance->made_for_language_ = systemLanguage;
    _instance->made_for_assets_ = e.assetDir();
  }
  return *_instance;
}

LocalizationManager::LocalizationManager(const std::string& systemLanguage,
                                         const ResourceReader& read)
    : language(LanguageFor(systemLanguage)) {
  // A missing language file leaves the table empty: every lookup then finds nothing.
  if (std::optional<std::string> text = read("lang/" + language)) AddLines(*text);
}

// The match is exact and case-sensitive; every other name, the empty one included, gets English.
std::string LocalizationManager::LanguageFor(const std::string& systemLanguage) {
  if (systemLanguage == "chinese" || systemLanguage == "Chinese" ||
      systemLanguage == "ChineseSimplified")
    return chinese;
  return english;
}

void LocalizationManager::AddLines(std::string_view fileText) {
  // A text resource read by an engine never includes the UTF-8 byte-order mark; an editor may
  // have written one.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (fileText.substr(0, kBom.size()) == kBom) fileText.remove_prefix(kBom.size());
  while (!fileText.empty()) {
    size_t end = fileText.find('\n');
    std::string_view line = fileText.substr(0, end);
    // The last line may lack its newline: `end` is then npos and the whole rest is consumed, which
    // ends the loop.
    fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // an empty or broken line holds no entry
    std::string_view rest = line.substr(eq + 1);
    // The text stops at a second '=', so "ok=Yes=note" stores "Yes" under "ok".
    std::string_view text = rest.substr(0, rest.find('='));
    // `emplace` keeps an entry that is already there, so the first line with a given key wins.
    dic.emplace(std::string(line.substr(0, eq)), std::string(text));
  }
}

std::optional<std::string> LocalizationManager::GetValue(const std::string& key) const {
  auto it = dic.find(key);
  if (it == dic.end()) return std::nullopt;
  return it->second;
}

std::string Localized(const engine::Engine& e, const char* key, const std::string& fallback) {
  return LocalizationManager::GetInstance(e).GetValue(key).value_or(fallback);
}

// A key without an entry is shown as itself.
std::string TextOf(const engine::Engine& e, const char* key) {
  return Localized(e, key, key);
}

// Replaces every {name} in `text`. The search resumes behind the inserted value, so a value that
// contains the mark is not expanded again and the loop ends: "{n} of {n}" with 12 is replaced at
// 0, searched from 2, replaced at 6, and gives "12 of 12".
std::string WithValue(std::string text, const std::string& name, const std::string& value) {
  const std::string mark = "{" + name + "}";
  for (size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

}  // namespace pomelu
