// `pomelu export`: writes the GIF or the MP4 video of a saved project without a window, and on
// request one PNG per page, from the stored page pictures through the same decode workers as the app's export.
// Progress goes to `out` on one line ("frame 12/300"); errors to `err` with exit status 1, a
// mistake on the command line with status 2. Main thread, plus the decode workers.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pomelu {

struct ExportOptions {
  std::string root;     // --root DIR: the storage root holding the project folder
  std::string project;  // --project NAME: the project folder's name
  std::string out;      // --out FILE.gif; empty: ROOT/NAME.gif
  std::string pngDir;   // --png-dir DIR: page_0001.png, … ; empty: none
  std::string mp4;      // --mp4 FILE.mp4: an H.264 video instead of the GIF (both with --out)
  std::string sound;    // --sound PATH: the sound the MP4 carries in place of the project's own
  double fps = 10;      // --fps N: pictures per second (the play speed's 10 by default)
  int screenWidth = 1080, screenHeight = 2160;  // --screen WxH: the size the pages were drawn at
  bool help = false;
};

const char* ExportUsageText();
// Parses the arguments after "export"; on a mistake returns nothing and sets `error`.
std::optional<ExportOptions> ParseExportOptions(const std::vector<std::string>& args,
                                                std::string& error);
int RunExport(const ExportOptions& options, std::ostream& out, std::ostream& err);
// Parse and run: the whole command.
int ExportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pomelu
