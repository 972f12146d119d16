// Tests of the GIF decoder on small files made with giflib: a second frame over a small
// rectangle with each disposal, an interlaced file against its plain twin, a transparent index,
// a delay of 0, a file cut short, and the decode worker on its thread.
#include "gif/gif_decoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "engine/testing/temp_dir.h"
#include "gif/decode_worker.h"

namespace gif {
namespace {

// Four colours: 0 black, 1 red, 2 green, 3 blue.
const GifColorType kTable[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

struct Img {
  int left, top, w, h;
  std::vector<uint8_t> indices;  // rows top first, in display order
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
  int delay = 5;
  bool interlace = false;
};

int ToVector(GifFileType* g, const GifByteType* bytes, int n) {
  auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
  v->insert(v->end(), bytes, bytes + n);
  return n;
}

// A GIF89a of screen w × h with the four-colour global table.
std::vector<uint8_t> MakeGif(int w, int h, const std::vector<Img>& images) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, ToVector, &err);
  EGifSetGifVersion(g, true);
  ColorMapObject* map = GifMakeMapObject(4, kTable);
  EGifPutScreenDesc(g, w, h, 8, 0, map);
  GifFreeMapObject(map);
  // A comment and an application block the decoder must pass over.
  EGifPutComment(g, "made by a test");
  EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionBlock(g, 3, loop);
  EGifPutExtensionTrailer(g);
  for (const Img& im : images) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = im.disposal;
    gcb.DelayTime = im.delay;
    gcb.TransparentColor = im.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(g, im.left, im.top, im.w, im.h, im.interlace, nullptr);
    std::vector<int> rows;
    if (im.interlace) {
      for (int pass = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; pass < 4; ++pass)
        for (int y = start[pass]; y < im.h; y += step[pass]) rows.push_back(y);
    } else {
      for (int y = 0; y < im.h; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      std::vector<GifByteType> line(im.indices.begin() + y * im.w,
                                    im.indices.begin() + (y + 1) * im.w);
      EGifPutLine(g, line.data(), im.w);
    }
  }
  EGifCloseFile(g, &err);
  return out;
}

// Pixel x of row y from the top.
Color32 At(const GifFrame& f, int x, int y) {
  return f.pixels[size_t(f.height - 1 - y) * f.width + x];
}

Img Full(int w, int h, uint8_t index, int disposal = DISPOSAL_UNSPECIFIED) {
  return {0, 0, w, h, std::vector<uint8_t>(size_t(w * h), index), disposal};
}

TEST(GifDecoder, ASmallSecondFrameKeepsOrDisposesAsItsFileSays) {
  // Frame 1 paints the screen red; frame 2 paints a 2 × 2 green square at (1, 1) with the
  // disposal under test; frame 3 paints one blue pixel at (0, 0), so that what frame 2 left shows.
  struct Case {
    int disposal;
    Color32 squareInThird;  // what the square's place shows in frame 3
  } cases[] = {{DISPOSAL_UNSPECIFIED, kGreen},
               {DISPOSE_DO_NOT, kGreen},
               {DISPOSE_BACKGROUND, kClear},
               {DISPOSE_PREVIOUS, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposal);
    Img square{1, 1, 2, 2, {2, 2, 2, 2}, c.disposal};
    Img dot{0, 0, 1, 1, {3}};
    auto bytes = MakeGif(5, 4, {Full(5, 4, 1), square, dot});
    GifImage image;
    GifDecoder().DecodeImage(bytes, image);
    ASSERT_EQ(image.frames().size(), 3u);
    EXPECT_EQ(image.width, 0);  // left to the caller
    const GifFrame& second = image.frames()[1];
    ASSERT_EQ(second.width, 5);
    ASSERT_EQ(second.height, 4);
    EXPECT_EQ(At(second, 0, 0), kRed);  // outside the rectangle: the first frame
    EXPECT_EQ(At(second, 4, 3), kRed);
    EXPECT_EQ(At(second, 1, 1), kGreen);
    EXPECT_EQ(At(second, 2, 2), kGreen);
    const GifFrame& third = image.frames()[2];
    EXPECT_EQ(At(third, 0, 0), kBlue);
    EXPECT_EQ(At(third, 1, 1), c.squareInThird);
    EXPECT_EQ(At(third, 2, 2), c.squareInThird);
    EXPECT_EQ(At(third, 3, 3), kRed);
  }
}

TEST(GifDecoder, AnInterlacedFileEqualsItsPlainTwin) {
  const int w = 7, h = 19;
  std::vector<uint8_t> idx(size_t(w * h));
  for (int i = 0; i < w * h; ++i) idx[size_t(i)] = uint8_t((i / w * 3 + i % w) % 4);
  Img plain{0, 0, w, h, idx};
  Img laced = plain;
  laced.interlace = true;
  GifImage a, b;
  GifDecoder().DecodeImage(MakeGif(w, h, {plain}), a);
  GifDecoder().DecodeImage(MakeGif(w, h, {laced}), b);
  ASSERT_EQ(a.frames().size(), 1u);
  ASSERT_EQ(b.frames().size(), 1u);
  EXPECT_EQ(a.frames()[0].pixels, b.frames()[0].pixels);
  EXPECT_EQ(At(a.frames()[0], 2, 5),
            Color32(kTable[(5 * 3 + 2) % 4].Red, kTable[(5 * 3 + 2) % 4].Green,
                    kTable[(5 * 3 + 2) % 4].Blue, 255));
}

TEST(GifDecoder, ATransparentIndexLeavesWhatIsBelow) {
  // Frame 1: index 0 is transparent, so its pixels stay clear on the fresh canvas; frame 2
  // paints blue where frame 1 was transparent and keeps frame 1's red elsewhere.
  Img first{0, 0, 2, 1, {0, 1}};
  first.transparent = 0;
  Img second{0, 0, 2, 1, {3, 0}};
  second.transparent = 0;
  GifImage image;
  GifDecoder().DecodeImage(MakeGif(2, 1, {first, second}), image);
  ASSERT_EQ(image.frames().size(), 2u);
  EXPECT_EQ(At(image.frames()[0], 0, 0), kClear);
  EXPECT_EQ(At(image.frames()[0], 1, 0), kRed);
  EXPECT_EQ(At(image.frames()[1], 0, 0), kBlue);
  EXPECT_EQ(At(image.frames()[1], 1, 0), kRed);
  EXPECT_EQ(image.timePerFrame, 5.0f);
}

TEST(GifDecoder, DelaysOfZeroLeaveTheImageWithoutADelay) {
  Img a = Full(3, 3, 1), b = Full(3, 3, 2);
  a.delay = b.delay = 0;
  GifImage image;
  GifDecoder().DecodeImage(MakeGif(3, 3, {a, b}), image);
  EXPECT_EQ(image.frames().size(), 2u);
  EXPECT_EQ(image.timePerFrame, 0.0f);
}

TEST(GifDecoder, AFileCutShortKeepsItsCompleteFrames) {
  std::vector<uint8_t> whole = MakeGif(16, 16, {Full(16, 16, 1), Full(16, 16, 2), Full(16, 16, 3)});
  GifImage all;
  GifDecoder().DecodeImage(whole, all);
  ASSERT_EQ(all.frames().size(), 3u);
  // Without the trailer every frame is still complete; cut inside the last frame's data, two
  // remain; cut inside the header, none.
  struct Case {
    size_t keep;
    size_t frames;
  } cases[] = {{whole.size() - 1, 3}, {whole.size() - 4, 2}, {10, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(c.keep));
    GifImage image;
    GifDecoder().DecodeImage(cut, image);
    ASSERT_EQ(image.frames().size(), c.frames);
    if (c.frames >= 2) {
      EXPECT_EQ(At(image.frames()[1], 7, 7), kGreen);
    }
  }
}

// A decode that stops at the frames' budget says so (an import refuses such a file instead of
// taking its first frames unsaid); one that fits, and a later one with room, do not.
TEST(GifDecoder, ADecodeStoppedByItsBudgetSaysSo) {
  const std::vector<uint8_t> three =
      MakeGif(16, 16, {Full(16, 16, 1), Full(16, 16, 2), Full(16, 16, 3)});
  GifDecoder d;
  d.maxFrameBytes = 2 * (16 * 16 * 4 + 64);
  GifImage cut;
  d.DecodeImage(three, cut);
  EXPECT_EQ(cut.frames().size(), 2u);
  EXPECT_TRUE(d.budgetReached());
  d.maxFrameBytes = GifDecoder().maxFrameBytes;
  GifImage all;
  d.DecodeImage(three, all);
  EXPECT_EQ(all.frames().size(), 3u);
  EXPECT_FALSE(d.budgetReached());
}

TEST(GifDecoder, AHugeScreenIsRefusedAndFramesCanBeShrunk) {
  // A header that claims 65535 × 65535 pixels decodes to nothing instead of taking 17 GB.
  std::vector<uint8_t> huge = MakeGif(4, 4, {Full(4, 4, 1)});
  huge[6] = huge[7] = huge[8] = huge[9] = 0xff;
  GifImage none;
  GifDecoder().DecodeImage(huge, none);
  EXPECT_TRUE(none.frames().empty());
  // One of no pixels, with an image of no width in it (found by the fuzzer), gives no frame of
  // no pixels either.
  const std::vector<uint8_t> empty = {'G', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0x2c, 0, 0,
                                      0,   5,   0,   0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0,    1, 0,
                                      0,   0x3b};
  GifDecoder().DecodeImage(empty, none);
  EXPECT_TRUE(none.frames().empty());

  GifDecoder small;
  small.fitWidth = 2;
  small.fitHeight = 2;
  GifImage image;
  Img half{0, 0, 8, 4, std::vector<uint8_t>(32, 1)};
  small.DecodeImage(MakeGif(8, 8, {Full(8, 8, 3), half}), image);
  ASSERT_EQ(image.frames().size(), 2u);
  EXPECT_EQ(image.frames()[1].width, 2);  // shrunk by 4
  EXPECT_EQ(image.frames()[1].height, 2);
  EXPECT_EQ(At(image.frames()[1], 0, 0), kRed);
  EXPECT_EQ(At(image.frames()[1], 1, 1), kBlue);
}

// The mean of each f x f block of `full` (the columns and rows past the last whole block left
// out), as a frame shrunk by f shows it.
GifFrame BlockMeans(const GifFrame& full, int f) {
  GifFrame out(full.width / f, full.height / f);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int yy = y * f; yy < (y + 1) * f; ++yy)
        for (int xx = x * f; xx < (x + 1) * f; ++xx) {
          const Color32 c = At(full, xx, yy);
          sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a;
        }
      const int n = f * f;
      out.SetPixelEx(
          x, y,
          {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n), uint8_t(sum[3] / n)});
    }
  return out;
}

// Shrunk frames are composed on a canvas of the shrunk size; where the images cover whole
// blocks, every frame equals the block means of the full-size frame, through each disposal,
// transparency and interlacing.
TEST(GifDecoder, FramesComposedSmallEqualTheMeansOfTheFullFrames) {
  std::vector<uint8_t> mixed(48);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = uint8_t(i * 7 % 4);
  Img base{0, 0, 12, 4, mixed};  // the top third of the screen, four colours mixed
  Img square{2, 2, 4, 4, std::vector<uint8_t>(16, 2)};
  // Partly transparent over a plain part: what shows through is exactly the block's mean.
  Img seeThrough{4, 6, 4, 6, std::vector<uint8_t>(24, 0)};
  for (size_t i = 0; i < 24; i += 3) seeThrough.indices[i] = 3;
  seeThrough.transparent = 0;
  Img laced{0, 4, 12, 8, std::vector<uint8_t>(96, 1)};
  laced.interlace = true;
  for (int disposal : {DISPOSAL_UNSPECIFIED, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS}) {
    SCOPED_TRACE(disposal);
    std::vector<Img> images = {Full(13, 13, 3), base, square, seeThrough, laced, square};
    for (Img& im : images) im.disposal = disposal;
    images[0].disposal = DISPOSAL_UNSPECIFIED;
    const auto bytes = MakeGif(13, 13, images);
    GifImage full, small;
    GifDecoder().DecodeImage(bytes, full);
    GifDecoder shrinking;
    shrinking.fitWidth = shrinking.fitHeight = 7;  // 13 / 2, rounded up
    shrinking.DecodeImage(bytes, small);
    ASSERT_EQ(full.frames().size(), images.size());
    ASSERT_EQ(small.frames().size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(small.frames()[i].width, 6);
      EXPECT_EQ(small.frames()[i].pixels, BlockMeans(full.frames()[i], 2).pixels);
    }
  }
}

// How a decoding went in a child process: its peak memory as the kernel counts it, the frames it
// gave and the work it counted.
struct Outcome {
  long peakKb = 0;
  uint64_t frames = 0, work = 0;
};

struct Settings {
  int fit = 0;
  uint64_t maxFrameBytes = GifDecoder().maxFrameBytes;
  uint64_t maxFileBytes = GifDecoder().maxFileBytes;
};

// Decodes `bytes`, or the file at `path` when it is set, in a child process.
Outcome DecodeInAChild(const std::vector<uint8_t>& bytes, const Settings& s,
                       const std::string& path = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    GifDecoder d;
    d.fitWidth = d.fitHeight = s.fit;
    d.maxFrameBytes = s.maxFrameBytes;
    d.maxFileBytes = s.maxFileBytes;
    GifImage image;
    if (path.empty())
      d.DecodeImage(bytes, image);
    else
      d.DecodeFile(path, image);
    const uint64_t out[2] = {image.frames().size(), d.workPixels()};
    _exit(write(fds[1], out, sizeof out) == sizeof out ? 0 : 1);
  }
  close(fds[1]);
  uint64_t in[2] = {0, 0};
  const bool got = read(fds[0], in, sizeof in) == sizeof in;
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(child, &status, 0, &ru);
  EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return {ru.ru_maxrss, in[0], in[1]};
}

// Small hostile files: each decodes within a memory bound measured from the process, and within a
// bound of work (pixels touched, the measure of its time), with the frames it can afford. A frame
// costs in proportion to its own rectangle and the size it is shown at, never the whole screen.
TEST(GifDecoder, HostileFilesStayWithinBounds) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory says nothing of the decoder's own peak";
#endif
  // One 1 x 1 image whose descriptor claims 65535 x 65535 in a 1 x 1 screen.
  std::vector<uint8_t> bigImage = MakeGif(1, 1, {Full(1, 1, 1)});
  const size_t at = std::string(bigImage.begin(), bigImage.end()).rfind('\x2c');
  for (size_t k = at + 5; k < at + 9; ++k) bigImage[k] = 0xff;
  const uint64_t kRowBudget = uint64_t{64} << 20;  // what a row of the open window allows
  const long baseline = DecodeInAChild(MakeGif(1, 1, {Full(1, 1, 1)}), {}).peakKb;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    Settings settings;
    long maxExtraKb;
    uint64_t minFrames, maxFrames, maxWork;
  } cases[] = {
      {"an image far larger than its screen", bigImage, {}, 16 << 10, 0, 0, 0},
      {"2,000 frames of 1 x 1 on an 8192 x 8192 screen, shown small",
       MakeGif(8192, 8192, std::vector<Img>(2000, Full(1, 1, 2))),
       {32},
       24 << 10,
       2000,
       2000,
       2000 * 32 * 32 * 2},
      {"2,000 frames of 1 x 1 cleared on an 8192 x 8192 screen, shown small",
       MakeGif(8192, 8192, std::vector<Img>(2000, Full(1, 1, 2, DISPOSE_BACKGROUND))),
       {32},
       24 << 10,
       2000,
       2000,
       2000 * 32 * 32 * 2},
      {"400 frames restoring the previous 4096 x 4096 picture, shown small",
       MakeGif(4096, 4096, std::vector<Img>(400, Full(1, 1, 3, DISPOSE_PREVIOUS))),
       {150},
       64 << 10,
       400,
       400,
       400 * 150 * 150 * 2},
      {"20,000 frames of 1 x 1 on a 1080 x 2160 screen in a row",
       MakeGif(1080, 2160, std::vector<Img>(20000, Full(1, 1, 1))),
       {150, kRowBudget},
       (kRowBudget >> 10) + (24 << 10),
       100,
       20000,
       uint64_t{20000} * 150 * 150 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = DecodeInAChild(c.bytes, c.settings);
    EXPECT_LT(o.peakKb - baseline, c.maxExtraKb) << "peak " << o.peakKb << " KB";
    EXPECT_GE(o.frames, c.minFrames);
    EXPECT_LE(o.frames, c.maxFrames);
    EXPECT_LE(o.work, c.maxWork);
  }
}

// A file is read in pieces: a GIF of 64 MB (a frame, a long comment, another frame) costs far
// less memory than its size, and reading stops at the byte cap with the frames before it.
TEST(GifDecoder, AFileIsReadInPiecesUpToItsCap) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory says nothing of the decoder's own peak";
#endif
  engine::testing::TempDir dir;
  std::vector<uint8_t> one = MakeGif(4, 4, {Full(4, 4, 1)});
  one.pop_back();  // the trailer: more follows
  std::vector<uint8_t> bytes = one;
  const size_t kBlocks = (size_t{64} << 20) / 256;
  bytes.reserve(one.size() + kBlocks * 256 + 64);
  bytes.insert(bytes.end(), {0x21, 0xfe});
  for (size_t i = 0; i < kBlocks; ++i) {
    bytes.push_back(255);
    bytes.insert(bytes.end(), 255, uint8_t('x'));
  }
  bytes.push_back(0);
  // A second frame after the comment: the image descriptor onwards of the first file.
  const size_t image = std::string(one.begin(), one.end()).rfind('\x21');  // its graphic control
  bytes.insert(bytes.end(), one.begin() + long(image), one.end());
  bytes.push_back(0x3b);
  const auto path = dir.path() / "long.gif";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  const long baseline = DecodeInAChild(MakeGif(1, 1, {Full(1, 1, 1)}), {}).peakKb;
  const Outcome whole = DecodeInAChild({}, {}, path.string());
  EXPECT_EQ(whole.frames, 2u);
  EXPECT_LT(whole.peakKb - baseline, 8 << 10) << "peak " << whole.peakKb << " KB";
  Settings capped;
  capped.maxFileBytes = 32 << 20;
  EXPECT_EQ(DecodeInAChild({}, capped, path.string()).frames, 1u);
}

TEST(GifDecoder, TheWorkerDecodesOnItsThreadAndHandsTheImageOver) {
  engine::testing::TempDir dir;
  auto bytes = MakeGif(6, 6, {Full(6, 6, 1), Full(6, 6, 2)});
  auto path = dir.path() / "w.gif";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::promise<size_t> frames;
  DecodeWorker a, b;
  EXPECT_EQ(b.m_Id, a.m_Id + 1);
  a.m_FilePath = path.string();
  a.OnDecodeFinish = [&](GifImage& im) { frames.set_value(im.frames().size()); };
  a.Start();
  auto f = frames.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(f.get(), 2u);
  // A missing file ends the worker without calling back.
  b.m_FilePath = (dir.path() / "missing.gif").string();
  bool called = false;
  b.OnDecodeFinish = [&](GifImage&) { called = true; };
  b.Start();
  b.Join();
  EXPECT_FALSE(called);
  EXPECT_FALSE(b.error.empty());
}

}  // namespace
}  // namespace gif
