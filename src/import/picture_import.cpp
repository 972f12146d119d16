// Reading and fitting pictures to import; see picture_import.h. Any thread.
#include "import/picture_import.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <system_error>

#include "engine/platform/png.h"
#include "video/mp4_reader.h"

namespace pomelu::importing {

namespace fs = std::filesystem;

namespace {

// The whole file, or nothing when it cannot be read or is larger than the bound.
std::optional<std::vector<uint8_t>> ReadBounded(const fs::path& path, std::string& refusal) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    refusal = kNotAPictureKey;
    return std::nullopt;
  }
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    refusal = ec ? kNotAPictureKey : kTooLargeKey;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
    refusal = kNotAPictureKey;
    return std::nullopt;
  }
  return bytes;
}

// The width and height a PNG's header claims, to tell a huge picture from a damaged one.
bool PngHeaderSize(const std::vector<uint8_t>& b, uint64_t& w, uint64_t& h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 24 || !std::equal(kSignature, kSignature + 8, b.begin())) return false;
  auto be32 = [&](size_t at) {
    return uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 | uint64_t(b[at + 2]) << 8 |
           uint64_t(b[at + 3]);
  };
  w = be32(16), h = be32(20);
  return true;
}

// The width and height of a JPEG's first frame header, found by walking its markers; false for
// data that does not start as a JPEG or has no frame header.
bool JpegHeaderSize(const std::vector<uint8_t>& b, uint64_t& w, uint64_t& h) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return false;
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return false;
      h = uint64_t(b[at + 5]) << 8 | b[at + 6];
      w = uint64_t(b[at + 7]) << 8 | b[at + 8];
      return true;
    }
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

// A JPEG through the video libraries' image decoder, once its header's size is within bounds.
// A file without its end marker was cut short: refused rather than shown half grey.
void ReadJpeg(const fs::path& path, const std::vector<uint8_t>& bytes, ReadOutcome& out) {
  uint64_t w = 0, h = 0;
  if (!JpegHeaderSize(bytes, w, h) || w == 0 || h == 0 || bytes.size() < 2 ||
      bytes[bytes.size() - 2] != 0xFF || bytes.back() != 0xD9) {
    out.refusal = kNotAPictureKey;
    return;
  }
  if (w * h > kMaxPicturePixels) {
    out.refusal = kTooLargeKey;
    return;
  }
  try {
    video::DecodedVideo v = video::ReadVideoFile(path.string());
    if (v.frames.empty() || uint64_t(v.width) != w || uint64_t(v.height) != h ||
        v.frames.front().size() != size_t(w * h)) {
      out.refusal = kNotAPictureKey;
      return;
    }
    out.pictures.push_back({v.width, v.height, std::move(v.frames.front())});
  } catch (const std::exception&) {
    out.refusal = kNotAPictureKey;
  }
}

}  // namespace

ReadOutcome ReadPictureFile(const fs::path& path) {
  ReadOutcome out;
  auto bytes = ReadBounded(path, out.refusal);
  if (!bytes) return out;
  if (bytes->size() >= 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8) {
    ReadJpeg(path, *bytes, out);
    return out;
  }
  uint64_t w = 0, h = 0;
  if (!PngHeaderSize(*bytes, w, h)) {
    out.refusal = kNotAPictureKey;
    return out;
  }
  if (w * h > kMaxPicturePixels) {
    out.refusal = kTooLargeKey;
    return out;
  }
  auto decoded = engine::DecodePng(*bytes, kMaxPicturePixels);
  if (!decoded || decoded->width <= 0 || decoded->height <= 0) {
    out.refusal = kNotAPictureKey;
    return out;
  }
  out.pictures.push_back({decoded->width, decoded->height, std::move(decoded->pixels)});
  return out;
}

std::vector<fs::path> NumberedPngs(const fs::path& folder) {
  std::multimap<unsigned long long, fs::path> byNumber;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string stem = it->path().stem().string();
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".png") continue;
    size_t at = stem.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(stem[at - 1]))) --at;
    if (at == stem.size() || stem.size() - at > 18) continue;
    byNumber.emplace(std::stoull(stem.substr(at)), it->path());
  }
  std::vector<fs::path> out;
  if (ec) return out;
  for (auto& [n, p] : byNumber) out.push_back(p);
  return out;
}

std::vector<engine::Color32> FitToPage(const Picture& pic, int pageW, int pageH) {
  std::vector<engine::Color32> page(size_t(pageW) * pageH, engine::Color32{0, 0, 0, 0});
  if (pic.width <= 0 || pic.height <= 0 || pageW <= 0 || pageH <= 0) return page;
  const double scale = std::min({1.0, double(pageW) / pic.width, double(pageH) / pic.height});
  const int w = std::max(1, int(pic.width * scale + 0.5));
  const int h = std::max(1, int(pic.height * scale + 0.5));
  const int x0 = (pageW - w) / 2, y0 = (pageH - h) / 2;
  if (w == pic.width && h == pic.height) {
    // 1:1 (every clip's picture, converted to this size already): the rows as they are, a
    // transparent pixel as transparent black, as the average below makes it.
    for (int y = 0; y < h; ++y) {
      engine::Color32* row = &page[size_t(y0 + y) * pageW + x0];
      std::copy_n(&pic.pixels[size_t(y) * pic.width], w, row);
      for (int x = 0; x < w; ++x)
        if (row[x].a == 0) row[x] = {0, 0, 0, 0};
    }
    return page;
  }
  for (int y = 0; y < h; ++y) {
    // The source rows and columns this page pixel covers (at least one).
    const int sy0 = int(double(y) * pic.height / h);
    const int sy1 = std::max(sy0 + 1, int(double(y + 1) * pic.height / h));
    for (int x = 0; x < w; ++x) {
      const int sx0 = int(double(x) * pic.width / w);
      const int sx1 = std::max(sx0 + 1, int(double(x + 1) * pic.width / w));
      // Averaged with alpha weights, so that transparent pixels lend no colour to an edge.
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const engine::Color32 c = pic.pixels[size_t(sy) * pic.width + sx];
          r += uint64_t(c.r) * c.a, g += uint64_t(c.g) * c.a, b += uint64_t(c.b) * c.a;
          a += c.a, ++n;
        }
      engine::Color32 out{0, 0, 0, 0};
      if (a > 0) out = {uint8_t(r / a), uint8_t(g / a), uint8_t(b / a), uint8_t((a + n / 2) / n)};
      page[size_t(y0 + y) * pageW + x0 + x] = out;
    }
  }
  return page;
}

}  // namespace pomelu::importing
