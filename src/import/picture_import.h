// Reading pictures to bring into a project: a PNG or JPEG file, the numbered PNGs of a folder,
// and fitting a picture to the page (the sources of many pages are in page_sequence.h). Every
// reader refuses a file it cannot read whole, or one past the size bounds below, with a key of the
// language tables that tells why; nothing is half read. Plain code; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/color.h"

namespace pomelu::importing {

// A picture: straight RGBA, row 0 at the bottom, like every stored picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<engine::Color32> pixels;
};

// The keys of the refusals' texts.
inline constexpr const char* kNotAPictureKey = "importNotAPicture";
inline constexpr const char* kTooLargeKey = "importTooLarge";
inline constexpr const char* kNothingToImportKey = "importNothing";

// Bounds that keep an import's memory small whatever the file claims: a picture of more pixels
// is refused before its pixels are made, a file larger than this is not read, and one import
// makes at most this many pages (the first of a longer source).
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 25;  // 32 Mpx (e.g. 8K × 4K)
inline constexpr uintmax_t kMaxFileBytes = uintmax_t{256} << 20;
inline constexpr int kMaxPages = 1000;

// What a reader gives: the picture(s), or the key of the text that says why not.
struct ReadOutcome {
  std::vector<Picture> pictures;
  std::string refusal;  // empty when read
};

// A PNG or JPEG file (told apart by their first bytes, not by the name).
ReadOutcome ReadPictureFile(const std::filesystem::path& path);
// The PNG files of `folder` whose names end in a number before ".png" ("walk_007.png"), in the
// order of that number (not of the name's text: 2 before 10). Files without a number are left
// out. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> NumberedPngs(const std::filesystem::path& folder);

// The picture on a transparent page of `pageW` × `pageH`: scaled down to fit keeping its aspect
// when larger than the page, otherwise shown at 1:1 (a small picture is never blown up into a
// blur), centred either way. Scaling down averages the source pixels each page pixel covers.
std::vector<engine::Color32> FitToPage(const Picture& picture, int pageW, int pageH);

}  // namespace pomelu::importing
