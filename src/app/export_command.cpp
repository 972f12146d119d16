// `pomelu export`; see export_command.h.
#include "app/export_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/platform/atomic_file.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"
#include "format/project_table.h"
#include "playback/decode_pipeline.h"
#include "playback/export_sound.h"
#include "playback/gif_export.h"

namespace pomelu {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxTableBytes = size_t{64} << 20;

bool ParseScreen(const std::string& s, int& w, int& h) {
  int a = 0, b = 0;
  char x = 0, rest = 0;
  // The fourth conversion is there to catch trailing text: "1080x2160" converts three items and
  // passes, "1080x2160p" converts four and "1080x" two, and both are refused. w and h keep their
  // old values on a refusal.
  if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &rest) != 3 || x != 'x') return false;
  // The upper bound keeps later sums in range: 16384 * 16384 is 268435456 pixels, which still fits
  // the int that RunExport hands to the decode pipeline.
  if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = a, h = b;
  return true;
}

// kTrailingBytes has no text of its own because RunExport goes on with such a table and never asks
// for one.
const char* TableErrorText(TableError e) {
  switch (e) {
    case TableError::kTruncated:
      return "it ends early";
    case TableError::kBadCounts:
      return "its counts are impossible";
    case TableError::kUnsafeName:
      return "it names a picture outside the project folder";
    default:
      return "it cannot be read";
  }
}

// Why a sound was refused, for the command line (the editor shows the same from its tables).
std::string SoundRefusalText(const std::string& key) {
  if (key == sound::kSoundNoAudio) return "it has no sound in it";
  if (key == sound::kSoundDamaged) return "it is damaged";
  if (key == sound::kSoundEmpty) return "it is empty";
  if (key == sound::kSoundTooLong) return "it is longer than 10 minutes";
  return "it cannot be read as a sound";
}

}  // namespace

const char* ExportUsageText() {
  return "usage: pomelu export --root DIR --project NAME [--out FILE.gif] [--fps N]\n"
         "                     [--mp4 FILE.mp4 [--sound PATH]] [--png-dir DIR] [--screen WxH]\n"
         "\n"
         "  --root DIR      the storage root that holds the project folder\n"
         "  --project NAME  the project folder's name\n"
         "  --out FILE.gif  where the GIF goes (default DIR/NAME.gif)\n"
         "  --mp4 FILE.mp4  write an H.264 video there instead of the GIF (both with --out);\n"
         "                  it carries the project's sound, if it has one, as AAC\n"
         "  --sound PATH    the sound the video carries from the first page on, in place of\n"
         "                  the project's own (WAV, FLAC, Ogg Vorbis, Opus, MP3; needs --mp4)\n"
         "  --fps N         pictures per second, above 0 and up to 100 (default 10)\n"
         "  --png-dir DIR   also write one PNG per page there: page_0001.png, ...\n"
         "  --screen WxH    the screen size the project was drawn at (default 1080x2160)\n";
}

// Fills the options from left to right, so a repeated option keeps its last value. On failure it
// returns nullopt with the reason in `error`. --help does not end the loop: a bad argument after
// it is still an error.
std::optional<ExportOptions> ParseExportOptions(const std::vector<std::string>& args,
                                                std::string& error) {
  ExportOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value, whatever it looks like, and moves i past it so that
    // the loop does not read it as an option. "--out --mp4" therefore names a file "--mp4".
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--root") {
      if (!value(o.root)) return std::nullopt;
    } else if (a == "--project") {
      if (!value(o.project)) return std::nullopt;
    } else if (a == "--out") {
      if (!value(o.out)) return std::nullopt;
    } else if (a == "--mp4") {
      if (!value(o.mp4)) return std::nullopt;
    } else if (a == "--sound") {
      if (!value(o.sound)) return std::nullopt;
    } else if (a == "--png-dir") {
      if (!value(o.pngDir)) return std::nullopt;
    } else if (a == "--fps") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      o.fps = std::strtod(v.c_str(), &end);
      // strtod must stop at the end of the text, so "24fps" is refused. An empty value would also
      // stop there, hence its own test. Writing !(fps > 0) instead of fps <= 0 refuses NaN too,
      // since every comparison with it is false.
      if (v.empty() || *end != 0 || !(o.fps > 0) || o.fps > 100) {
        error = "--fps takes a number above 0 and up to 100, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--screen") {
      if (!value(v)) return std::nullopt;
      if (!ParseScreen(v, o.screenWidth, o.screenHeight)) {
        error = "--screen takes WxH, not '" + v + "'";
        return std::nullopt;
      }
    } else {
      error = "unknown argument '" + a + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop because the options come in any order; a request for help needs none of
  // them.
  if (!o.help && (o.root.empty() || o.project.empty())) {
    error = "--root and --project are needed";
    return std::nullopt;
  }
  if (!o.help && !o.sound.empty() && o.mp4.empty()) {
    error = "--sound needs --mp4 (a GIF has no sound)";
    return std::nullopt;
  }
  return o;
}

// Goes from checks that touch nothing (name, folder, output places, sound) to completing the
// project's own files, then to the table and the screen size, and creates outputs last. Returns 1
// for a refusal or an exception from the encoding, else 0.
int RunExport(const ExportOptions& o, std::ostream& out, std::ostream& err) {
  auto fail = [&](const std::string& what) {
    err << "pomelu export: " << what << "\n";
    return 1;
  };
  // The name becomes a path only as one plain component: it never leaves the root.
  if (!IsPlainFileName(o.project))
    return fail("'" + o.project + "' is not a project name (one plain folder name)");
  const fs::path folder = fs::path(o.root) / o.project;
  const fs::path tablePath = folder / kProjectTableFileName;
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::exists(tablePath, ec))
    return fail("no saved project '" + o.project + "' in " + o.root);
  // The outputs never land among the project's own files (the table, the pictures): an export
  // must not replace what it reads.
  const fs::path inside = fs::weakly_canonical(folder, ec);
  for (const std::string& target : {o.out, o.mp4, o.pngDir}) {
    if (target.empty()) continue;
    // The weakly canonical form resolves links and ".." in the part of the path that exists, so an
    // output not yet made can still be compared with the folder.
    const fs::path where = fs::weakly_canonical(fs::absolute(target, ec), ec);
    // Paths compare by whole components: /r/cat/a.gif has all of /r/cat in front and is refused,
    // while /r/cat2/a.gif differs at the last folder and passes. The folder itself as a target is
    // refused as well.
    auto [end, rest] = std::mismatch(inside.begin(), inside.end(), where.begin(), where.end());
    if (!inside.empty() && end == inside.end())
      return fail("'" + target + "' is inside the project folder; refused");
  }
  // The sound is read before anything is written (the completion of a store below included): one
  // that cannot be used writes nothing.
  playback::ExportSound sound;
  if (!o.mp4.empty()) {
    sound = playback::LoadExportSound(folder, o.sound);
    // No sound at all is fine and gives a silent video; a sound that is present but gave no clip
    // stops the export.
    if (sound.present && !sound.clip)
      return fail((o.sound.empty()
                       ? "the project's sound (" + (folder / sound::kTrackFileName).string() + ")"
                       : "the sound '" + o.sound + "'") +
                  " cannot be used: " + SoundRefusalText(sound.errorKey) +
                  (o.sound.empty() ? "; give another with --sound PATH" : ""));
  }

  // A page store that a kill stopped half way is completed first, as the editor's open does,
  // so that no page reads half new, half old.
  TidyProjectFolder(o.root, o.project);
  std::vector<uint8_t> bytes;
  if (auto e = engine::ReadWholeFile(tablePath, bytes, kMaxTableBytes))
    return fail("the table of project '" + o.project + "' cannot be read: " + e.message());
  TableReadResult table = ReadProjectTable(bytes);
  // Extra bytes after the table are tolerated, and the pages read before them are used; the other
  // errors end the export.
  if (!table.ok() && table.error != TableError::kTrailingBytes)
    return fail("the table of project '" + o.project +
                "' is damaged: " + TableErrorText(table.error));
  std::vector<std::string> names;
  for (const PageRecord& r : table.table.pages) names.push_back(r.picName);
  if (names.empty()) return fail("project '" + o.project + "' has no pages");

  // The files do not record the screen size: a page that reads exactly at this size shows it
  // is the right one.
  const int w = o.screenWidth, h = o.screenHeight;
  const size_t pixels = size_t(w) * h;
  {
    bool sizeFits = false, anyReadable = false;
    // Room for a whole picture at four bytes a pixel, 9331200 bytes at 1080x2160, though the probe
    // below reads just quarter 0 of each page.
    std::vector<uint8_t> raw(pixels * 4);
    for (size_t i = 0; i < names.size() && !sizeFits; ++i) {
      InflateResult r = InflateResult::kCorrupt;
      if (ReadQuarterFile(folder, names[i], raw, 0, &r)) continue;
      // A page that inflates to the wrong length counts as readable but not as fitting; a missing
      // or corrupt one says nothing about the size. The first exact fit ends the search.
      anyReadable = anyReadable || r != InflateResult::kCorrupt;
      sizeFits = r == InflateResult::kExact;
    }
    // Refuses only on evidence of a wrong size. When no page could be read, the export goes on and
    // the damaged pages are reported at the end.
    if (anyReadable && !sizeFits)
      return fail("the pages of '" + o.project + "' were not drawn at " + std::to_string(w) + "x" +
                  std::to_string(h) + " (give the size with --screen WxH)");
  }

  // An empty path means no GIF, which happens when --mp4 is given without --out. The default lies
  // beside the project folder, not in it: root /data and project cat give /data/cat.gif.
  const std::string gifPath = !o.out.empty() ? o.out
                              : o.mp4.empty() ? (fs::path(o.root) / (o.project + ".gif")).string()
                                              : std::string();
  if (!o.pngDir.empty()) {
    fs::create_directories(o.pngDir, ec);
    // The folder's presence decides, not ec, so one that was already there is accepted; ec only
    // adds the reason to the message.
    if (!fs::is_directory(o.pngDir))
      return fail("cannot make the PNG folder '" + o.pngDir + "'" +
                  (ec ? ": " + ec.message() : std::string()));
  }
  playback::DecodePipeline pipeline;
  pipeline.Start(folder, names, int(pixels), true);
  const int n = int(names.size());
  playback::ExportTargets targets{gifPath, o.pngDir, o.mp4};
  if (sound.clip) {
    // A pointer into the local `sound`, which must stay alive and unchanged until EncodePages
    // returns.
    targets.sound = &*sound.clip;
    targets.soundOffsetPages = sound.offsetPages;
  }
  try {
    // Each page's time is in whole milliseconds: 10 pictures per second give 100, 24 give 42 (from
    // 41.67), and the limit of 100 gives 10.
    playback::EncodePages(pipeline, n, w, h, int(std::lround(1000.0 / o.fps)), targets,
                          [&](int i) { out << "\rframe " << i << "/" << n << std::flush; });
  } catch (const std::exception& e) {
    // The progress text rewrites one line with "\r" and leaves it open, so it is ended here before
    // the error message, and below after a full run.
    out << "\n";
    return fail(e.what());
  }
  out << "\n";
  // Damaged pages bring a warning, not a failure: the files are written and the status stays 0.
  if (pipeline.damagedPages() > 0)
    err << "pomelu export: " << pipeline.damagedPages()
        << " page(s) could not be read whole and were written blank\n";
  for (const std::string& written : {gifPath, o.mp4})
    if (!written.empty())
      out << "pomelu export: wrote " << written << " (" << n << " frames"
          << (written == o.mp4 && sound.clip ? ", with sound" : "") << ")\n";
  return 0;
}

// Status 2 marks a command line that could not be understood, apart from the 1 of an export that
// failed. The usage goes to err after a mistake and to out when asked for.
int ExportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  auto o = ParseExportOptions(args, error);
  if (!o) {
    err << "pomelu export: " << error << "\n\n" << ExportUsageText();
    return 2;
  }
  if (o->help) {
    out << ExportUsageText();
    return 0;
  }
  return RunExport(*o, out, err);
}

}  // namespace pomelu
