// Tests of `pomelu export` on a project saved by the editor: a valid GIF and one PNG per page,
// the progress line, the MP4's sound (the project's own or one given), and each error with its
// message and status.
#include "app/export_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/test_support.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_set.h"
#include "engine/platform/png.h"
#include "engine/render/renderer.h"
#include "engine/testing/ffprobe.h"
#include "engine/testing/tone_wav.h"
#include "format/picture_bytes.h"
#include "gif/gif_decoder.h"
#include "video/mp4_reader.h"

namespace pomelu {
namespace {

namespace fs = std::filesystem;
using testing::Editor;

void AddStroke(Editor& ed, engine::Color c, float y) {
  testing::AddStroke(ed, {10, y}, {110, y}, c);
}

// A saved project of three pages at 120 × 240: page i has a dark stroke at height 60 + 60 i.
struct SavedProject {
  SavedProject() {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) ed.painter().OnBtnInsertClick();
      ed.driver->Frame();
      AddStroke(ed, {0.1f, 0.1f, 0.1f, 1}, 60.0f + 60 * i);
      ed.driver->Frame();
    }
    ed.painter().OnBtnSaveClick();
    for (int i = 0; i < 5000 && (ed.state() == State::save || !Inside(ed).io.save_firstIn); ++i)
      ed.driver->Frame();
    // The save's end removes the journal on the journal's thread: the folder is quiet first.
    ed.driver->WaitForBackgroundWork();
    name = Inside(ed).ctx.projectFileName;
  }
  Editor ed;
  std::string name;
  fs::path root() const { return ed.root.path(); }
};

struct Result {
  int status;
  std::string out, err;
};
Result Export(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = ExportMain(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(ExportCommand, ASavedProjectGivesAGifAndAPngPerPage) {
  SavedProject proj;
  const fs::path pngs = proj.root() / "pngs";
  Result r = Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240",
                     "--fps", "25", "--png-dir", pngs.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frame 3/3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\rframe 1/3"), std::string::npos);  // one line, rewritten
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(proj.root() / (proj.name + ".gif"), bytes, 1 << 24));
  gif::GifImage image;
  gif::GifDecoder().DecodeImage(bytes, image);
  ASSERT_EQ(image.frames().size(), 3u);
  EXPECT_EQ(image.timePerFrame, 4.0f);
  for (int i = 0; i < 3; ++i) {
    const gif::GifFrame& f = image.frames()[size_t(i)];
    ASSERT_EQ(f.width, 120);
    ASSERT_EQ(f.height, 240);
    for (int k = 0; k < 3; ++k) {
      const engine::Color32 c = f.pixels[size_t(60 + 60 * k) * 120 + 60];
      if (k == i)
        EXPECT_LT(c.r, 80) << "page " << i;
      else
        EXPECT_GT(c.r, 200) << "page " << i << " row " << k;
    }
    std::vector<uint8_t> png;
    char file[32];
    std::snprintf(file, sizeof file, "page_%04d.png", i + 1);
    ASSERT_FALSE(engine::ReadWholeFile(pngs / file, png, 1 << 24)) << file;
    auto pic = engine::DecodePng(png);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 120);
    EXPECT_EQ(pic->height, 240);
    EXPECT_LT(pic->pixels[size_t(60 + 60 * i) * 120 + 60].r, 80);
    EXPECT_EQ(pic->pixels[size_t(10) * 120 + 60], (engine::Color32{255, 255, 255, 255}));
  }
  // --out puts the GIF elsewhere.
  const fs::path other = proj.root() / "elsewhere.gif";
  r = Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240",
              "--out", other.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(other));
}

// A damaged page is written blank and told once, also when the workers read it again past the
// last page taken (a project of fewer pages than they read ahead).
TEST(ExportCommand, EachDamagedPageIsToldOnce) {
  SavedProject proj;
  const fs::path folder = proj.root() / proj.name;
  const std::string page = Inside(proj.ed).ctx.PageList[1]->picName;
  std::ofstream(folder / QuarterFileName(page, 2), std::ios::binary) << "not deflate";
  const Result r =
      Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("pomelu export: 1 page(s) could not be read whole"), std::string::npos)
      << r.err;
}

TEST(ExportCommand, Mp4HasOneFramePerPageAtThePlaySpeedAndDecodesToThePages) {
  SavedProject proj;
  const fs::path pngs = proj.root() / "pngs";
  const fs::path mp4 = proj.root() / "video.mp4";
  Result r = Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240",
                     "--fps", "25", "--mp4", mp4.string(), "--png-dir", pngs.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\rframe 3/3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wrote " + mp4.string()), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(proj.root() / (proj.name + ".gif")));  // the video instead
  video::DecodedVideo v = video::ReadVideoFile(mp4.string());
  EXPECT_EQ(v.codec, "h264");
  EXPECT_EQ(v.pixelFormat, "yuv420p");
  ASSERT_EQ(v.width, 120);
  ASSERT_EQ(v.height, 240);
  EXPECT_EQ(v.fpsNum, 25 * v.fpsDen);
  ASSERT_EQ(v.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(v.frameTimes[size_t(i)], i / 25.0, 1e-3);
    // Close to the page on white paper, as written out by --png-dir.
    std::vector<uint8_t> png;
    char file[32];
    std::snprintf(file, sizeof file, "page_%04d.png", i + 1);
    ASSERT_FALSE(engine::ReadWholeFile(pngs / file, png, 1 << 24)) << file;
    auto pic = engine::DecodePng(png);
    ASSERT_TRUE(pic);
    double error = 0;
    for (size_t k = 0; k < pic->pixels.size(); ++k) {
      const engine::Color32 a = pic->pixels[k], b = v.frames[size_t(i)][k];
      error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    EXPECT_LT(error / (3.0 * pic->pixels.size()), 2.0) << "page " << i;
    for (int k = 0; k < 3; ++k) {
      const engine::Color32 c = v.frames[size_t(i)][size_t(60 + 60 * k) * 120 + 60];
      if (k == i)
        EXPECT_LT(c.r, 80) << "page " << i;
      else
        EXPECT_GT(c.r, 200) << "page " << i << " row " << k;
    }
  }
}

TEST(ExportCommand, EachErrorHasItsMessageAndStatus) {
  SavedProject proj;
  const std::string root = proj.root().string();
  // A second project whose table is damaged.
  fs::copy(proj.root() / proj.name, proj.root() / "Damaged", fs::copy_options::recursive);
  fs::resize_file(proj.root() / "Damaged" / "projectInfo.data", 5);
  fs::create_directory(proj.root() / "a-folder.gif");
  std::ofstream(proj.root() / "a-file") << "x";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--root", root, "--project", "NoSuchProject", "--screen", "120x240"},
       1,
       "no saved project"},
      {{"--root", root, "--project", "..", "--screen", "120x240"}, 1, "not a project name"},
      {{"--root", root, "--project", "Damaged", "--screen", "120x240"}, 1, "is damaged"},
      {{"--root", root, "--project", proj.name, "--screen", "120x240", "--out",
        (proj.root() / "a-folder.gif").string()},
       1,
       "not a regular file, refused"},
      {{"--root", root, "--project", proj.name, "--screen", "120x240", "--out",
        (proj.root() / "missing" / "x.gif").string()},
       1,
       "cannot create"},
      {{"--root", root, "--project", "Damaged", "--screen", "120x240", "--mp4",
        (proj.root() / "d.mp4").string()},
       1,
       "is damaged"},
      {{"--root", root, "--project", proj.name, "--screen", "120x240", "--mp4",
        (proj.root() / "missing" / "x.mp4").string()},
       1,
       "cannot write"},
      {{"--root", root, "--project", proj.name, "--screen", "120x240", "--png-dir",
        (proj.root() / "a-file").string()},
       1,
       "cannot make the PNG folder"},
      {{"--root", root, "--project", proj.name}, 1, "were not drawn at 1080x2160"},
      {{"--root", root, "--project", proj.name, "--fps", "0"}, 2, "--fps takes"},
      {{"--root", root}, 2, "--root and --project are needed"},
      {{"--root", root, "--project", proj.name, "--bogus"}, 2, "unknown argument"},
  };
  for (const Case& c : cases) {
    Result r = Export(c.args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Export({"--help"}).status, 0);
}

// The bytes of every file under `dir`, links as their target's name.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_symlink())
      files[e.path().string()] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
  }
  return files;
}

// Outputs that must not be replaced are refused before anything is written: a device, a link
// (also one to a regular file, whose target stays as it was) and the project's own files.
TEST(ExportCommand, OutputsThatAreNotPlainFilesOrInsideTheProjectAreRefused) {
  SavedProject proj;
  const std::string root = proj.root().string();
  std::ofstream(proj.root() / "earlier.gif") << "the earlier export";
  fs::create_symlink(proj.root() / "earlier.gif", proj.root() / "link.gif");
  fs::create_symlink(proj.root() / "earlier.gif", proj.root() / "link.mp4");
  const std::string table = (proj.root() / proj.name / "projectInfo.data").string();
  struct Case {
    const char* flag;
    std::string path;
    const char* message;
  } cases[] = {
      {"--out", "/dev/full", "not a regular file, refused"},
      {"--mp4", "/dev/full", "not a regular file, refused"},
      {"--out", (proj.root() / "link.gif").string(), "not a regular file, refused"},
      {"--mp4", (proj.root() / "link.mp4").string(), "not a regular file, refused"},
      {"--out", table, "inside the project folder"},
      {"--mp4", (proj.root() / proj.name / "v.mp4").string(), "inside the project folder"},
      {"--png-dir", (proj.root() / proj.name).string(), "inside the project folder"},
      {"--out", (proj.root() / proj.name / ".." / proj.name / "x.gif").string(),
       "inside the project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.path);
    const auto before = Snapshot(proj.root());
    Result r =
        Export({"--root", root, "--project", proj.name, "--screen", "120x240", c.flag, c.path});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(proj.root()), before);
  }
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
}

// An export that runs out of space leaves the earlier file whole and no temporary; one that was
// killed left its temporary, which the next export of the same file takes away.
TEST(ExportCommand, AFailedOrKilledExportLeavesTheEarlierFileWhole) {
  SavedProject proj;
  const std::string root = proj.root().string();
  for (const char* flag : {"--out", "--mp4"}) {
    SCOPED_TRACE(flag);
    const fs::path out =
        proj.root() / (std::string("earlier") + (flag[2] == 'o' ? ".gif" : ".mp4"));
    Result first =
        Export({"--root", root, "--project", proj.name, "--screen", "120x240", flag, out.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto before = Snapshot(proj.root());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 600;  // the disk fills within the first page
    setrlimit(RLIMIT_FSIZE, &small);
    Result full =
        Export({"--root", root, "--project", proj.name, "--screen", "120x240", flag, out.string()});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(Snapshot(proj.root()), before) << "the earlier file or a temporary changed";

    // What a killed export of a process that is gone leaves beside the file.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const fs::path left =
        proj.root() / (out.filename().string() + ".tmp-" + std::to_string(child) + "-3");
    std::ofstream(left) << "half a file";
    Result next =
        Export({"--root", root, "--project", proj.name, "--screen", "120x240", flag, out.string()});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(Snapshot(proj.root()), before);
  }
}

// The command completes a page store that a kill stopped half way before it reads, as the
// editor's open does: the new pictures, not half old ones.
TEST(ExportCommand, AnInterruptedStoreIsCompletedBeforeReading) {
  SavedProject proj;
  const fs::path folder = proj.root() / proj.name;
  // Page 3 (the current one) gets a second stroke; its store stops with the commit record in
  // place and half of the files renamed.
  Editor& ed = proj.ed;
  AddStroke(ed, {0.1f, 0.1f, 0.1f, 1}, 30.0f);
  ed.driver->Frame();
  engine::SetCommitStopForTesting(3);
  Inside(ed).store.MovePageToHardware(2);
  engine::SetCommitStopForTesting(-1);
  ASSERT_TRUE(fs::exists(folder / engine::kCommitRecordName));
  const fs::path pngs = proj.root() / "pngs";
  Result r = Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240",
                     "--png-dir", pngs.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(folder / engine::kCommitRecordName));
  std::vector<uint8_t> png;
  ASSERT_FALSE(engine::ReadWholeFile(pngs / "page_0003.png", png, 1 << 24));
  auto pic = engine::DecodePng(png);
  ASSERT_TRUE(pic);
  EXPECT_LT(pic->pixels[size_t(30) * 120 + 60].r, 80) << "the new stroke is missing";
  EXPECT_LT(pic->pixels[size_t(180) * 120 + 60].r, 80) << "the old stroke is missing";
}

// Where the sound first turns loud in a decoded stream, in seconds from its start.
double Onset(const video::DecodedSound& d) {
  for (size_t i = 0; i < d.samples.size(); ++i)
    if (std::abs(d.samples[i]) > 3000) return double(i / 2) / d.rate;
  return -1;
}

// Three pages at 2 a second make a video of 1.5 s. Its AAC stream runs from the first page's
// place in the sound to the end of the video or of the sound, whichever comes first: the
// project's own sound with its offset, or the one given in its place from the first page on.
TEST(ExportCommand, TheMp4CarriesTheProjectsSoundOrTheOneGiven) {
  if (!engine::testing::HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (Debian: ffmpeg)";
  SavedProject proj;
  const fs::path folder = proj.root() / proj.name;
  const fs::path given = proj.root() / "given.wav";
  engine::testing::WriteToneWav(given, 3.0);
  struct Case {
    const char* name;
    double ownSeconds;   // the project's sound.track (0: none)
    const char* info;    // its sound.info (nullptr: none)
    bool useGiven;       // --sound given.wav (3 s)
    double wantSeconds;  // the AAC stream's length
    double wantOnset;    // where the sound begins in it
  };
  const Case cases[] = {
      {"own sound, shorter than the video", 1.0, nullptr, false, 1.0, 0.0},
      {"own sound a page late", 1.0, "offset 1\nmuted 0\n", false, 1.5, 0.5},
      {"own sound a page early", 1.0, "offset -1\nmuted 0\n", false, 0.5, 0.0},
      {"muted still carried", 2.0, "offset 0\nmuted 1\n", false, 1.5, 0.0},
      {"damaged settings: from the first page", 1.0, "offset x\n", false, 1.0, 0.0},
      {"given, longer than the video", 0, nullptr, true, 1.5, 0.0},
      {"given in place of the own and its offset", 1.0, "offset 2\n", true, 1.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "sound.track");
    fs::remove(folder / "sound.info");
    if (c.ownSeconds > 0) engine::testing::WriteToneWav(folder / "sound.track", c.ownSeconds);
    if (c.info) std::ofstream(folder / "sound.info") << c.info;
    const fs::path mp4 = proj.root() / "video.mp4";
    std::vector<std::string> args = {
        "--root", proj.root().string(), "--project", proj.name, "--screen", "120x240", "--fps", "2",
        "--mp4",  mp4.string()};
    if (c.useGiven) args.insert(args.end(), {"--sound", given.string()});
    const Result r = Export(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(3 frames, with sound)"), std::string::npos) << r.out;
    const engine::testing::Probe probe = engine::testing::RunFfprobe(mp4);
    EXPECT_TRUE(probe.accepted) << probe.errors;
    const engine::testing::ProbedStream* audio = probe.first("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], "2");
    EXPECT_NEAR(audio->number("duration"), c.wantSeconds, 0.03);
    ASSERT_TRUE(probe.first("video"));
    EXPECT_EQ((*probe.first("video"))["nb_read_packets"], "3");
    const video::DecodedSound d = video::ReadSoundStream(mp4.string());
    EXPECT_NEAR(Onset(d), c.wantOnset, 0.01);
  }
  // The GIF has no sound to carry: a project whose sound no longer decodes still exports one.
  std::ofstream(folder / "sound.track") << "no longer a sound";
  const Result gif =
      Export({"--root", proj.root().string(), "--project", proj.name, "--screen", "120x240"});
  EXPECT_EQ(gif.status, 0) << gif.err;
  std::vector<uint8_t> bytes;
  ASSERT_FALSE(engine::ReadWholeFile(proj.root() / (proj.name + ".gif"), bytes, 1 << 24));
  gif::GifImage image;
  gif::GifDecoder().DecodeImage(bytes, image);
  EXPECT_EQ(image.frames().size(), 3u);
}

// A sound that cannot be used is refused before anything is written: no video, no GIF beside it,
// no PNG folder.
TEST(ExportCommand, ASoundThatCannotBeUsedWritesNothing) {
  SavedProject proj;
  const std::string root = proj.root().string();
  const fs::path folder = proj.root() / proj.name;
  std::ofstream(proj.root() / "words.mp3") << "These are words, not a sound.";
  fs::create_directory(proj.root() / "a-folder.wav");
  std::vector<std::string> common = {"--root",    root,
                                     "--project", proj.name,
                                     "--screen",  "120x240",
                                     "--mp4",     (proj.root() / "v.mp4").string(),
                                     "--out",     (proj.root() / "v.gif").string(),
                                     "--png-dir", (proj.root() / "pngs").string()};
  struct Case {
    std::string sound;     // --sound (empty: the project's own)
    const char* ownTrack;  // the project's sound.track (nullptr: none)
    const char* message;
  } cases[] = {
      {(proj.root() / "missing.wav").string(), nullptr, "it cannot be read as a sound"},
      {(proj.root() / "words.mp3").string(), nullptr, "it cannot be read as a sound"},
      {(proj.root() / "a-folder.wav").string(), nullptr, "it cannot be read as a sound"},
      {"", "no longer a sound", "give another with --sound PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound.empty() ? "the project's own" : c.sound);
    fs::remove(folder / "sound.track");
    if (c.ownTrack) std::ofstream(folder / "sound.track") << c.ownTrack;
    std::vector<std::string> args = common;
    if (!c.sound.empty()) args.insert(args.end(), {"--sound", c.sound});
    const auto before = Snapshot(proj.root());
    const Result r = Export(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot be used"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(proj.root()), before);
    EXPECT_FALSE(fs::exists(proj.root() / "pngs"));
  }
  // A GIF has no sound: --sound without --mp4 is a mistake on the command line.
  const Result gif = Export({"--root", root, "--project", proj.name, "--screen", "120x240",
                             "--sound", (proj.root() / "words.mp3").string()});
  EXPECT_EQ(gif.status, 2);
  EXPECT_NE(gif.err.find("--sound needs --mp4"), std::string::npos) << gif.err;
}

}  // namespace
}  // namespace pomelu
