/*
 * Turns the words of the command line into an Options value and holds the help text. ParseOptions
 * walks the arguments once from left to right, steps over each value it takes, and gives up at the
 * first mistake with a message and no Options. The rule that joins two options is checked after
 * the walk. Paths are only stored here, not opened or checked.
 */
#include "app/options.h"

#include <cstdio>

namespace pomelu {

// The options test picks each --name out of ExportUsageText() and searches for it in this string,
// so a new export option has to be named here as well.
const char* UsageText() {
  return "usage: pomelu [--screen WxH] [--root DIR] [--prefs FILE] [--lang L]\n"
         "              [--frame-times FILE]\n"
         "       pomelu --headless --script FILE [--screen WxH] [--root DIR]\n"
         "              [--frame-times FILE] [--first-start]\n"
         "       pomelu --demo DIR [--screen WxH]\n"
         "       pomelu --version\n"
         "       pomelu export --root DIR --project NAME [--out FILE.gif] [--mp4 FILE.mp4]\n"
         "              [--sound PATH] [--fps N] [--png-dir DIR] [--screen WxH]\n"
         "              (pomelu export --help)\n"
         "\n"
         "  --screen WxH       logical screen size in pixels (default 1080x2160)\n"
         "  --root DIR         storage root for projects (default $POMELU_ROOT or\n"
         "                     $XDG_DATA_HOME/pomelu)\n"
         "  --prefs FILE       preferences file (default $XDG_CONFIG_HOME/pomelu/preferences\n"
         "                     in the window; none when headless)\n"
         "  --headless         run without a window, driven by --script FILE; the first-start\n"
         "                     question counts as answered\n"
         "  --first-start      headless: ask the first-start question (the tutorial) as a\n"
         "                     first start does\n"
         "  --demo DIR         draw a few strokes headlessly and write DIR/demo.png\n"
         "  --device-model M   device model to report (default desktop)\n"
         "  --frame-times FILE write a line 'frame milliseconds' per frame: the main thread's\n"
         "                     work of the frame and of the input or script commands before\n"
         "                     it (frames from 1; waits and screenshots not counted)\n"
         "  --lang L           interface language, Chinese or English (default: from the\n"
         "                     locale, LC_ALL / LC_MESSAGES / LANG)\n"
         "  --version          print the version and stop\n";
}

// A repeated option overwrites the earlier value. On success error is left untouched, so the
// returned optional tells the outcome, not the string.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as it stands, even one that begins with dashes, and moves i so that the
    // loop does not read it again as an option. The reference a still names the option after that.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--first-start") {
      o.firstStart = true;
    } else if (a == "--screen") {
      if (!value(v)) return std::nullopt;
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // Exactly 3 conversions must succeed; the fourth is there to catch trailing characters.
      // 1080x2160 gives 3, 1080x gives 2 and 1080x2160p gives 4, so the last two are refused. Each
      // side must lie in 16 to 8192.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
          w < 16 || h < 16 || w > 8192 || h > 8192) {
        error = "bad screen size '" + v + "' (expected WxH, e.g. 1080x2160)";
        return std::nullopt;
      }
      o.screenWidth = w, o.screenHeight = h;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--root") {
      if (!value(o.root)) return std::nullopt;
    } else if (a == "--demo") {
      if (!value(o.demoDir)) return std::nullopt;
    } else if (a == "--prefs") {
      if (!value(o.prefsPath)) return std::nullopt;
    } else if (a == "--frame-times") {
      if (!value(o.frameTimesPath)) return std::nullopt;
    } else if (a == "--device-model") {
      if (!value(o.deviceModel)) return std::nullopt;
    } else if (a == "--lang") {
      if (!value(v)) return std::nullopt;
      // Two spellings of each language are accepted, but the capitalised one is stored, so readers
      // of Options compare against a single form.
      if (v == "Chinese" || v == "chinese") {
        o.language = "Chinese";
      } else if (v == "English" || v == "english") {
        o.language = "English";
      } else {
        error = "unknown language '" + v + "' (expected Chinese or English)";
        return std::nullopt;
      }
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop because --script may stand before or after --headless. An empty script
  // name is refused here too.
  if (o.headless && o.script.empty()) {
    error = "--headless needs --script FILE";
    return std::nullopt;
  }
  return o;
}

}  // namespace pomelu
