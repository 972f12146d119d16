// Interface texts by key and the small text behaviours. Main thread only.
#include "ui/localization.h"

#include <fstream>
#include <limits>
#include <sstream>

#include "model/game_info.h"
#include "engine/engine.h"

namespace pomelu {
namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Repeated showings multiply the delay again and again; stop at the int32 limits rather than
// overflow.
int32_t SaturatingMultiply(int32_t a, int32_t b) {
  int64_t r = int64_t(a) * b;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

}  // namespace

// ----- LocalizationManager -----

std::unique_ptr<LocalizationManager> LocalizationManager::_instance;

LocalizationManager& LocalizationManager::GetInstance(const engine::Engine& e) {
  const std::string& systemLanguage = e.device().systemLanguage;
  if (!_instance || _instance->made_for_language_ != systemLanguage ||
      _instance->made_for_assets_ != e.assetDir()) {
    _instance = std::make_unique<LocalizationManager>(
        systemLanguage, [&e](const std::string& path) { return ReadFile(e.ResourcePath(path)); });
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
    fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // an empty or broken line holds no entry
    std::string_view rest = line.substr(eq + 1);
    std::string_view text = rest.substr(0, rest.find('='));
    dic.emplace(std::string(line.substr(0, eq)), std::string(text));
  }
}

std::optional<std::string> LocalizationManager::GetValue(const std::string& key) const {
  auto it = dic.find(key);
  if (it == dic.end()) return std::nullopt;
  return it->second;
}

// ----- LocalizationText -----

void LocalizationText::Start() {
  auto* widget = gameObject().GetComponent<engine::Text>();
  if (!widget) return;
  widget->set_text(LocalizationManager::GetInstance(engine()).GetValue(key).value_or(""));
}

// ----- SetText -----

void SetText::Text(const std::string& t) {
  if (imgname) imgname->set_text(t);
  filename = t;
}

// ----- DelayShoeText -----

void DelayShoeText::OnEnable() {
  delayTime = SaturatingMultiply(delayTime, GameInfo::_tutorialSpeed);
}

void DelayShoeText::Update() {
  if (deltaTime > delayTime) {
    if (engine::SceneObject* t = target.get(); t && !t->activeSelf()) t->SetActive(true);
  }
  if (deltaTime < std::numeric_limits<int32_t>::max()) deltaTime += 1;
}

// ----- FontAnim -----

void FontAnim::OnEnable() {
  fontSize = 0;
  begin = true;
}

void FontAnim::Start() {
  text = gameObject().GetComponent<engine::Text>();
}

void FontAnim::Update() {
  if (!begin || fontSize >= fontSizeEnd) return;
  fontSize += kStep;
  if (text) text->set_fontSize(float(fontSize));
}

}  // namespace pomelu
