// The command line of the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pomelu {

struct Options {
  int screenWidth = 1080;
  int screenHeight = 2160;
  bool headless = false;
  std::string script;     // --script FILE
  std::string root;       // --root DIR; empty: the default storage root
  std::string demoDir;    // --demo DIR
  std::string prefsPath;  // --prefs FILE; empty: the default (window) or none (headless)
  // --frame-times FILE: a line "frame-number milliseconds" per frame; empty: not written.
  std::string frameTimesPath;
  std::string deviceModel = "desktop";
  // --lang Chinese|English: the system language to report instead of the locale's; empty: the
  // locale decides.
  std::string language;
  // --first-start: a headless run asks the first-start question as a first start does (by
  // default headless runs start with it answered, so nothing covers the screen).
  bool firstStart = false;
  bool help = false;
  bool version = false;  // --version: print it and stop
};

// Parses argv; on a mistake returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
const char* UsageText();

}  // namespace pomelu
