// Tests of the GIF encoder and its quantiser: the file's structure read back with giflib (frame
// count and size, looping, delays, colour tables), the pictures read back with our decoder and
// with giflib within the quantiser's error, and the errors of calls out of order.
#include "gif/gif_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/platform/atomic_file.h"
#include "engine/testing/temp_dir.h"
#include "gif/gif_decoder.h"
#include "gif/neu_quant.h"

namespace gif {
namespace {

namespace fs = std::filesystem;

// An antialiased-looking page: white paper, a dark diagonal band with soft edges and a coloured
// disc, different per page so that every frame has its own palette.
GifFrame Page(int w, int h, int n) {
  GifFrame f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = std::fabs((x - y * 0.5 - n * 7) / 3.0);
      double ink = std::clamp(1.5 - d, 0.0, 1.0);
      double dx = x - (10 + 9 * n) % w, dy = y - h / 3.0;
      double disc = std::clamp(8 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      Color32 c{255, 255, 255, 255};
      auto mix = [](uint8_t a, uint8_t b, double t) {
        return uint8_t(std::lround(a + (b - a) * t));
      };
      c = {mix(c.r, 30, ink), mix(c.g, 30, ink), mix(c.b, 40, ink), 255};
      Color32 dc{uint8_t(200 - 40 * n), uint8_t(60 + 50 * n), 90, 255};
      c = {mix(c.r, dc.r, disc), mix(c.g, dc.g, disc), mix(c.b, dc.b, disc), 255};
      f.SetPixel(x, y, c);
    }
  return f;
}

double MeanError(const GifFrame& a, const GifFrame& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    sum += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
           std::abs(a.pixels[i].b - b.pixels[i].b);
  return sum / (3.0 * a.pixels.size());
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(engine::ReadWholeFile(p, bytes, 1u << 30));
  return bytes;
}

TEST(GifEncoder, ExportedFramesLoopWithOneDelayAndLocalTablesAfterTheFirst) {
  engine::testing::TempDir dir;
  const int w = 61, h = 43, n = 3;
  struct Case {
    int intervalMs, delay;
  } cases[] = {{100, 10}, {2000, 200}, {40, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    fs::path file = dir.path() / "anim.gif";
    std::vector<GifFrame> pages;
    GifEncoder enc;
    enc.SetDelay(c.intervalMs);
    enc.Start(file.string());
    for (int i = 0; i < n; ++i) {
      pages.push_back(Page(w, h, i));
      enc.AddFrame(&pages.back());
    }
    enc.Finish();

    int err = 0;
    GifFileType* g = DGifOpenFileName(file.c_str(), &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_EQ(g->SWidth, w);
    EXPECT_EQ(g->SHeight, h);
    ASSERT_EQ(g->ImageCount, n);
    EXPECT_NE(g->SColorMap, nullptr);
    bool loops = false;
    for (int i = 0; i < n; ++i) {
      const SavedImage& im = g->SavedImages[i];
      EXPECT_EQ(im.ImageDesc.Left, 0);
      EXPECT_EQ(im.ImageDesc.Top, 0);
      EXPECT_EQ(im.ImageDesc.Width, w);
      EXPECT_EQ(im.ImageDesc.Height, h);
      EXPECT_EQ(im.ImageDesc.ColorMap != nullptr, i > 0) << "frame " << i;
      GraphicsControlBlock gcb;
      ASSERT_EQ(DGifSavedExtensionToGCB(g, i, &gcb), GIF_OK);
      EXPECT_EQ(gcb.DelayTime, c.delay);
      EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
      for (int k = 0; k + 1 < im.ExtensionBlockCount; ++k) {
        const ExtensionBlock& e = im.ExtensionBlocks[k];
        if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
            std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0) {
          const ExtensionBlock& d = im.ExtensionBlocks[k + 1];
          ASSERT_EQ(d.ByteCount, 3);
          EXPECT_EQ(d.Bytes[0], 1);
          EXPECT_EQ(d.Bytes[1] | d.Bytes[2] << 8, 0);  // forever
          loops = i == 0;
        }
      }
      // giflib's reading of the picture, top row first, within the quantiser's error.
      const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
      GifFrame back(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          GifColorType col = map->Colors[im.RasterBits[y * w + x]];
          back.SetPixelEx(x, y, {col.Red, col.Green, col.Blue, 255});
        }
      EXPECT_LT(MeanError(back, pages[size_t(i)]), 4.0) << "frame " << i;
    }
    EXPECT_TRUE(loops) << "the looping extension follows the global table";
    DGifCloseFile(g, &err);

    // Our decoder gives the same pages, full size, with the one delay.
    GifImage image;
    GifDecoder dec;
    dec.DecodeImage(ReadAll(file), image);
    ASSERT_EQ(image.frames().size(), size_t(n));
    EXPECT_EQ(image.timePerFrame, float(c.delay));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(image.frames()[size_t(i)].width, w);
      ASSERT_EQ(image.frames()[size_t(i)].height, h);
      EXPECT_LT(MeanError(image.frames()[size_t(i)], pages[size_t(i)]), 4.0);
    }
  }
}

// A frame of no more than 256 colours keeps them exactly, and coding on the writer thread or on
// the caller's gives the same bytes.
TEST(GifEncoder, TheSameBytesWhicheverThreadsEncodeAndFewColoursComeBackExactly) {
  engine::testing::TempDir dir;
  const int w = 97, h = 61;
  std::vector<GifFrame> pages;
  for (int n = 0; n < 3; ++n) {
    GifFrame f(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int k = (x / (3 + n) + y / 5) % (40 + 100 * n);  // 40, 140 and 240 colours
        f.SetPixel(x, y, {uint8_t(k * 3), uint8_t(255 - k), uint8_t(k * 17), uint8_t(k)});
      }
    pages.push_back(std::move(f));
  }
  // Then more frames than the lanes, of many colours each, so that lanes take turns.
  for (int n = 0; n < 6; ++n) pages.push_back(Page(w, h, n));
  // One thread; lanes copying the frames; lanes taking their pixels and giving memory back.
  enum Way { kOneThread, kCopied, kTaken };
  std::vector<uint8_t> files[3];
  for (Way way : {kOneThread, kCopied, kTaken}) {
    SCOPED_TRACE(way);
    const fs::path file = dir.path() / ("way" + std::to_string(way) + ".gif");
    GifEncoder enc;
    enc.SetOneThread(way == kOneThread);
    enc.Start(file.string());
    for (const GifFrame& f : pages) {
      if (way != kTaken) {
        enc.AddFrame(&f);
        continue;
      }
      GifFrame given = f;
      enc.AddFrameTaking(given);
      EXPECT_TRUE(given.pixels.empty() || given.pixels.size() == f.pixels.size());
    }
    enc.Finish();
    files[way] = ReadAll(file);
  }
  EXPECT_EQ(files[kCopied], files[kOneThread]);
  EXPECT_EQ(files[kTaken], files[kOneThread]);
  GifImage image;
  GifDecoder().DecodeImage(files[kTaken], image);
  ASSERT_EQ(image.frames().size(), pages.size());
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < pages[i].pixels.size(); ++k) {
      const Color32 a = image.frames()[i].pixels[k], b = pages[i].pixels[k];
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "frame " << i << " pixel " << k;
    }
  for (size_t i = 3; i < pages.size(); ++i)
    EXPECT_LT(MeanError(image.frames()[i], pages[i]), 2.0) << "frame " << i;
}

TEST(GifEncoder, DelaysRoundToHundredthsAndStayInTheFilesRange) {
  struct Case {
    int ms, delay;
  } cases[] = {{100, 10}, {2000, 200}, {40, 4}, {45, 5}, {4, 0}, {-20, 0}, {1000000, 65535}};
  for (const Case& c : cases) {
    GifEncoder enc;
    enc.SetDelay(c.ms);
    EXPECT_EQ(enc.delayHundredths(), c.delay) << c.ms;
  }
}

TEST(GifEncoder, ASecondExportReplacesTheFileWhole) {
  engine::testing::TempDir dir;
  fs::path file = dir.path() / "a.gif";
  auto write = [&](int frames) {
    GifEncoder enc;
    enc.Start(file.string());
    GifFrame f = Page(40, 30, 0);
    for (int i = 0; i < frames; ++i) enc.AddFrame(&f);
    enc.Finish();
  };
  write(4);
  write(1);
  GifImage image;
  GifDecoder().DecodeImage(ReadAll(file), image);
  EXPECT_EQ(image.frames().size(), 1u);
}

TEST(GifEncoder, AFileThatStopsTakingBytesFailsTheExportAndLeavesNoFile) {
  // Files of this process may grow to 8 KB, a few pages: the pages' bytes stop going in part of the
  // way, on whichever thread writes them then.
  engine::testing::TempDir dir;
  const fs::path file = dir.path() / "full.gif";
  std::vector<GifFrame> pages;
  for (int n = 0; n < 8; ++n) pages.push_back(Page(160, 120, n));
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  small.rlim_cur = 8 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (bool one : {true, false}) {
    SCOPED_TRACE(one);
    bool failed = false;
    try {
      GifEncoder enc;
      enc.SetOneThread(one);
      enc.Start(file.string());
      for (const GifFrame& f : pages) enc.AddFrame(&f);
      enc.Finish();
    } catch (const std::system_error&) {
      failed = true;
    }
    EXPECT_TRUE(failed) << "a file cut short was reported as written";
    EXPECT_FALSE(fs::exists(file));
  }
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
}

TEST(GifEncoder, CallsOutOfOrderAndImpossiblePathsAreErrors) {
  engine::testing::TempDir dir;
  GifFrame f = Page(8, 8, 0);
  {
    GifEncoder enc;
    EXPECT_THROW(enc.AddFrame(&f), std::logic_error);
    EXPECT_THROW(enc.Finish(), std::logic_error);
    EXPECT_THROW(enc.Start((dir.path() / "no" / "such" / "dir.gif").string()), std::system_error);
    EXPECT_FALSE(enc.started());
  }
  {
    GifEncoder enc;
    enc.Start((dir.path() / "x.gif").string());
    EXPECT_THROW(enc.AddFrame(nullptr), std::invalid_argument);
    enc.AddFrame(&f);
    GifFrame other = Page(9, 8, 0);
    EXPECT_THROW(enc.AddFrame(&other), std::invalid_argument);
    enc.Finish();
  }
  {
    // No frame at all still gives a file that reads as an empty animation.
    GifEncoder enc;
    enc.Start((dir.path() / "empty.gif").string());
    enc.Finish();
    GifImage image;
    GifDecoder().DecodeImage(ReadAll(dir.path() / "empty.gif"), image);
    EXPECT_TRUE(image.frames().empty());
  }
}

// A device is never written through nor replaced: it is refused at the start.
TEST(GifEncoder, ADeviceIsRefused) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  GifEncoder enc;
  EXPECT_THROW(enc.Start("/dev/full"), std::system_error);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(NeuQuant, FewColoursMapToNearlyThemselves) {
  const Color32 colours[] = {{255, 255, 255, 255},
                             {20, 20, 30, 255},
                             {220, 40, 50, 255},
                             {40, 160, 80, 255},
                             {30, 90, 220, 255}};
  std::vector<Color32> px;
  for (int i = 0; i < 20000; ++i) px.push_back(colours[(i / 7) % 5]);
  for (int quality : {1, 10, 100}) {
    NeuQuant nq(px, quality);
    for (Color32 c : colours) {
      int e = nq.Map(c.r, c.g, c.b);
      const auto& m = nq.ColorMap();
      int err =
          std::abs(m[3 * e] - c.r) + std::abs(m[3 * e + 1] - c.g) + std::abs(m[3 * e + 2] - c.b);
      EXPECT_LE(err, 12) << "quality " << quality << " colour " << int(c.r) << "," << int(c.g)
                         << "," << int(c.b);
    }
  }
}

}  // namespace
}  // namespace gif
