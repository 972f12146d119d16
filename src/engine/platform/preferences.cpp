// Preferences file and locale-based language. Main thread only; the file is written on the
// writer's thread.
#include "engine/platform/preferences.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/platform/atomic_file.h"

namespace engine {

// Keeps each preference in one map as tagged text, the same form the file uses. The file is read
// once, on construction; getters and setters touch only the map, and a change reaches the disk
// only through Save(), with FinishWrites() to wait for it. A separate function picks a language
// name from the locale environment.
Preferences::Preferences(std::string path) : path_(std::move(path)) {
  Load();
}

void Preferences::Load() {
  if (path_.empty()) return;
  std::vector<uint8_t> bytes;
  // A preferences file is a few lines; anything larger is not ours.
  if (ReadWholeFile(path_, bytes, size_t{1} << 20)) return;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string v = line.substr(eq + 1);
    // The getters test the first character and skip two without checking the length, so shorter
    // values must not enter the map. For example, "volume=f:0.5" is kept as "f:0.5" under
    // "volume"; a repeated key keeps its last valid line.
    if (v.size() < 2 || v[1] != ':' || (v[0] != 'i' && v[0] != 'f' && v[0] != 's')) continue;
    values_[line.substr(0, eq)] = v;
  }
}

int Preferences::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  // A value of another type gives the fallback and is not converted: "f:2" read here is not 2.
  if (it == values_.end() || it->second[0] != 'i') return fallback;
  return std::atoi(it->second.c_str() + 2);
}
float Preferences::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second[0] != 'f') return fallback;
  return std::strtof(it->second.c_str() + 2, nullptr);
}
void Preferences::SetInt(const std::string& key, int v) {
  values_[key] = "i:" + std::to_string(v);
}
void Preferences::SetFloat(const std::string& key, float v) {
  std::ostringstream o;
  o << "f:" << v;
  values_[key] = o.str();
}

void Preferences::Save() {
  if (path_.empty()) return;
  std::string text;
  for (auto& [k, v] : values_) text += k + '=' + v + '\n';
  if (!writer_) writer_ = std::make_unique<LatestFileWriter>("preferences", /*makeFolder=*/true);
  writer_->Write(path_, std::vector<uint8_t>(text.begin(), text.end()));
}

void Preferences::FinishWrites() {
  if (writer_) writer_->Finish();
}

std::string DeviceInfo::LanguageFromEnvironment() {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* v : vars) {
    const char* val = std::getenv(v);
    // The first variable that is set and not empty decides alone: with LC_ALL=de_DE the answer is
    // "Unknown" even if LANG is en_US.
    if (!val || !*val) continue;
    std::string s(val);
    if (s.rfind("zh", 0) == 0) {
      // Names as a game engine reports system languages: the two scripts are told apart.
      for (const char* t : {"zh_TW", "zh_HK", "zh_MO", "Hant"})
        if (s.find(t) != std::string::npos) return "ChineseTraditional";
      return s.rfind("zh_CN", 0) == 0 || s.rfind("zh_SG", 0) == 0 ? "ChineseSimplified" : "Chinese";
    }
    if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "English";
    return s.rfind("en", 0) == 0 ? "English" : "Unknown";
  }
  return "English";
}

}  // namespace engine
