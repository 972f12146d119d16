// Reading and fitting pictures to import: the fit's placement, the number order of a sequence,
// and the refusal of damaged and hostile files and clips.
#include "import/picture_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/platform/png.h"
#include "engine/testing/temp_dir.h"
#include "import/page_sequence.h"

namespace pomelu::importing {
namespace {

namespace fs = std::filesystem;
using engine::Color32;

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Picture Solid(int w, int h, Color32 c) {
  return {w, h, std::vector<Color32>(size_t(w) * h, c)};
}

// What importing `path` as pages on a 100 × 100 page gives: the refusal, or the pages.
ReadOutcome AsPages(const fs::path& path) {
  ReadOutcome out;
  const SequenceScan scan = ScanSequence(path);
  out.refusal = ReadSequence(
      scan, path, 100, 100, size_t(kMaxPages),
      [&](std::vector<Color32>& px) {
        out.pictures.push_back({100, 100, px});
        return true;
      },
      nullptr);
  if (!out.refusal.empty()) out.pictures.clear();
  return out;
}

TEST(FitToPage, ScalesDownKeepingAspectAndCentresNeverScalingUp) {
  struct Case {
    int w, h, pageW, pageH;
    int x0, y0, x1, y1;  // the covered rectangle, end exclusive
  } cases[] = {
      {200, 100, 50, 100, 0, 37, 50, 62},    // wide: fits the width, centred up and down
      {100, 400, 100, 100, 37, 0, 62, 100},  // tall: fits the height
      {10, 6, 40, 30, 15, 12, 25, 18},       // small: 1:1, centred
      {40, 30, 40, 30, 0, 0, 40, 30},        // the page's own size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << c.pageW << "x" << c.pageH);
    const auto page = FitToPage(Solid(c.w, c.h, {200, 10, 20, 255}), c.pageW, c.pageH);
    ASSERT_EQ(page.size(), size_t(c.pageW) * c.pageH);
    for (int y = 0; y < c.pageH; ++y)
      for (int x = 0; x < c.pageW; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        const Color32 want = inside ? Color32{200, 10, 20, 255} : Color32{0, 0, 0, 0};
        ASSERT_EQ(page[size_t(y) * c.pageW + x], want) << x << "," << y;
      }
  }
}

TEST(FitToPage, TransparentPixelsLendNoColourWhenShrunk) {
  // Two columns shrunk into one: a transparent black neighbour leaves the red, halves the alpha.
  Picture p{2, 1, {{255, 0, 0, 255}, {0, 0, 0, 0}}};
  EXPECT_EQ(FitToPage(p, 1, 1)[0], (Color32{255, 0, 0, 128}));
}

TEST(NumberedPngs, OrdersByTheNumberAndLeavesOutTheRest) {
  engine::testing::TempDir dir;
  const auto png = engine::EncodePng(Solid(2, 2, {1, 2, 3, 255}).pixels, 2, 2);
  for (const char* name : {"walk10.png", "walk2.png", "walk_1.PNG", "cover.png", "walk3.txt"})
    WriteBytes(dir.path() / name, png);
  fs::create_directory(dir.path() / "sub4.png");
  std::vector<std::string> names;
  for (const fs::path& p : NumberedPngs(dir.path())) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"walk_1.PNG", "walk2.png", "walk10.png"}));
  EXPECT_TRUE(NumberedPngs(dir.path() / "missing").empty());
}

TEST(ImportReaders, RefuseDamagedAndHostileFiles) {
  engine::testing::TempDir dir;
  const auto good = engine::EncodePng(Solid(4, 4, {9, 9, 9, 255}).pixels, 4, 4);
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  // A PNG header that claims 100000 × 100000 pixels.
  std::vector<uint8_t> huge(good.begin(), good.begin() + 33);
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  const std::string text = "not a picture at all";
  // A GIF header of 65535 × 65535 and one cut after its first bytes.
  std::vector<uint8_t> hugeGif{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B};
  std::vector<uint8_t> cutGif{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0};

  WriteBytes(dir.path() / "cut.png", cut);
  WriteBytes(dir.path() / "huge.png", huge);
  WriteBytes(dir.path() / "text.png", {text.begin(), text.end()});
  WriteBytes(dir.path() / "huge.gif", hugeGif);
  WriteBytes(dir.path() / "cut.gif", cutGif);
  WriteBytes(dir.path() / "text.gif", {text.begin(), text.end()});
  WriteBytes(dir.path() / "good.png", good);
  // JPEGs: a small one, the same cut short, and one whose frame header claims 65535 × 65535.
  std::ifstream in(fs::path(POMELU_TEST_DATA_DIR) / "red16x8.jpg", std::ios::binary);
  const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(jpeg.size(), 100u);
  WriteBytes(dir.path() / "cut.jpg", {jpeg.begin(), jpeg.end() - 20});
  std::vector<uint8_t> hugeJpeg = jpeg;
  for (size_t i = 2; i + 9 < hugeJpeg.size(); ++i)
    if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
      for (size_t k = 5; k < 9; ++k) hugeJpeg[i + k] = 0xFF;
      break;
    }
  WriteBytes(dir.path() / "huge.jpg", hugeJpeg);
  // Clips: a whole one, the same cut short, one without a video stream, one of 8192 × 4200.
  const fs::path data(POMELU_TEST_DATA_DIR);
  for (const char* clip : {"three_colours.mp4", "sound_only.webm", "huge_8192x4200.webm"})
    fs::copy_file(data / clip, dir.path() / clip);
  std::ifstream clipIn(data / "three_colours.mp4", std::ios::binary);
  const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(clipIn)), {});
  WriteBytes(dir.path() / "cut.mp4", {clip.begin(), clip.begin() + long(clip.size() * 2 / 3)});

  struct Case {
    const char* file;
    bool pages;  // read as the source of pages
    const char* refusal;
  } cases[] = {
      {"cut.png", false, kNotAPictureKey},
      {"huge.png", false, kTooLargeKey},
      {"text.png", false, kNotAPictureKey},
      {"missing.png", false, kNotAPictureKey},
      {"huge.gif", true, kTooLargeKey},
      {"cut.gif", true, kNotAPictureKey},
      {"text.gif", true, kNotAPictureKey},
      {"good.png", true, kNotAPictureKey},
      {"good.png", false, ""},
      {"cut.jpg", false, kNotAPictureKey},
      {"huge.jpg", false, kTooLargeKey},
      {"three_colours.mp4", true, ""},
      {"cut.mp4", true, kNotAPictureKey},
      {"sound_only.webm", true, kNotAPictureKey},
      {"huge_8192x4200.webm", true, kTooLargeKey},
      {"three_colours.mp4", false, kNotAPictureKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadOutcome r =
        c.pages ? AsPages(dir.path() / c.file) : ReadPictureFile(dir.path() / c.file);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.pictures.empty(), *c.refusal != '\0');
  }
}

TEST(ImportReaders, ASourceIsCountedWholeAndReadOnlyUpToTheLimit) {
  engine::testing::TempDir dir;
  // 1003 images of 1 × 1, red, built by hand.
  std::vector<uint8_t> gif{'G',  'I', 'F', '8', '9', 'a', 1, 0, 1,  0,
                           0x80, 0,   0,   255, 0,   0,   0, 0, 255};
  for (int i = 0; i < 1003; ++i)
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  gif.push_back(0x3B);
  WriteBytes(dir.path() / "long.gif", gif);
  const SequenceScan scan = ScanSequence(dir.path() / "long.gif");
  ASSERT_EQ(scan.refusal, "");
  EXPECT_EQ(scan.kind, SequenceKind::kGif);
  EXPECT_EQ(scan.pictures, 1003u);
  size_t handed = 0;
  const std::string refusal = ReadSequence(
      scan, dir.path() / "long.gif", 8, 8, 1000,
      [&](std::vector<Color32>& px) {
        ++handed;
        // 1:1 at the middle of the page, the rest clear.
        EXPECT_EQ(px[size_t(3) * 8 + 3], (Color32{255, 0, 0, 255}));
        EXPECT_EQ(std::count_if(px.begin(), px.end(), [](Color32 c) { return c.a != 0; }), 1);
        return true;
      },
      nullptr);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(handed, 1000u);
}

TEST(ImportReaders, JpegIsReadAtItsSizeAndColour) {
  // Also under a name that the video libraries would otherwise take for a numbered sequence
  // ("%d"), beside a file such a sequence would read instead.
  engine::testing::TempDir dir;
  fs::copy_file(fs::path(POMELU_TEST_DATA_DIR) / "red16x8.jpg", dir.path() / "red%d.jpg");
  WriteBytes(dir.path() / "red0.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
  for (const fs::path& path :
       {fs::path(POMELU_TEST_DATA_DIR) / "red16x8.jpg", dir.path() / "red%d.jpg"}) {
    SCOPED_TRACE(path.string());
    const ReadOutcome r = ReadPictureFile(path);
    ASSERT_EQ(r.refusal, "");
    ASSERT_EQ(r.pictures.size(), 1u);
    const Picture& p = r.pictures[0];
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 8);
    // The fixture is one colour, 0xC81E1E; the encoding is lossy.
    for (Color32 c : p.pixels) {
      EXPECT_NEAR(c.r, 0xC8, 8);
      EXPECT_NEAR(c.g, 0x1E, 8);
      EXPECT_NEAR(c.b, 0x1E, 8);
      EXPECT_EQ(c.a, 255);
    }
  }
}

}  // namespace
}  // namespace pomelu::importing
