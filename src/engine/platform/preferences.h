// Persistent preferences: a few integer, float and string values by key, kept in a small text
// file (one "key=type:value" a line) or only in memory. The file is read when the preferences are
// made (start-up) and written by a thread of its own (LatestFileWriter), so that a change made in
// a frame never waits for the disk. Main thread only; the writing thread inside.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/latest_file_writer.h"

namespace engine {

class Preferences {
 public:
  // With an empty path the values live only as long as the program (headless runs).
  explicit Preferences(std::string path = {});
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0) const;
  void SetInt(const std::string& key, int v);
  void SetFloat(const std::string& key, float v);
  // Has the file written soon with the values as they are now (replacing it whole, so a crash
  // leaves the old one); never waits for the disk. A failed write is logged.
  void Save();
  // Waits until what Save() handed over is on the disk (quit, tests).
  void FinishWrites();
  const std::string& path() const { return path_; }

 private:
  void Load();
  std::string path_;
  std::map<std::string, std::string> values_;  // "i:12", "f:0.5", "s:text"
  std::unique_ptr<LatestFileWriter> writer_;   // made at the first Save with a path
};

// Facts about the device the program runs on.
struct DeviceInfo {
  int screenWidth = 1080;
  int screenHeight = 2160;
  std::string deviceModel = "desktop";
  // "Chinese", "English", … as a game engine names system languages.
  std::string systemLanguage = "English";
  // The system language from the locale environment (LC_ALL, LC_MESSAGES, LANG).
  static std::string LanguageFromEnvironment();
};

}  // namespace engine
