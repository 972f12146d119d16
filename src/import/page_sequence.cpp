// Looking over and reading the sources of imported pages; see page_sequence.h. Any thread.
#include "import/page_sequence.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "engine/platform/file_access.h"
#include "gif/gif_decoder.h"
#include "import/picture_import.h"
#include "video/clip_reader.h"

namespace pomelu::importing {

namespace fs = std::filesystem;

namespace {

// The first bytes of a regular file (fewer when it is shorter); false when it is not one.
bool FirstBytes(const fs::path& path, uint8_t* into, size_t n, size_t& got) {
  // Checked before the open, as opening a pipe for reading could wait without end for a writer.
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, path);
  if (!fs::is_regular_file(path, ec)) return false;
  engine::NoteFileAccess(engine::FileOp::kRead, path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(into), std::streamsize(n));
  // A file shorter than `n` still counts as a success: `gcount` then holds what was there, and the
  // caller has to compare `got` before trusting the later bytes.
  got = size_t(in.gcount());
  return true;
}

// Only a size fault has a key of its own; every other value gives the damaged-file key, `kNone`
// too, so callers test for `kNone` first.
const char* ClipRefusal(video::ClipReader::Fault f) {
  return f == video::ClipReader::Fault::kTooLarge ? kTooLargeKey : kNotAPictureKey;
}

// Reads `header` up to index 9 without a length check: the caller must have read the header in
// full.
void ScanGif(const fs::path& path, const uint8_t* header, SequenceScan& out) {
  // Both sides are little-endian 16-bit numbers: bytes 0x40 0x01 give 64 + 256 = 320. They are
  // widened because 65535 × 65535 does not fit an `int`.
  const uint64_t w = header[6] | header[7] << 8, h = header[8] | header[9] << 8;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  // `file_size` returns the largest value when it fails, so without the `ec` test an unreadable
  // file would be refused as too large.
  if (!ec && size > kMaxFileBytes) {
    out.refusal = kTooLargeKey;
    return;
  }
  if (ec) {
    out.refusal = kNotAPictureKey;
    return;
  }
  if (w * h > gif::GifDecoder::kMaxCanvasPixels) {
    out.refusal = kTooLargeKey;
    return;
  }
  gif::GifDecoder decoder;
  decoder.countOnly = true;
  gif::GifImage none;
  // A file cut short ends before its trailer: refused here rather than made into some of its
  // pages.
  if (decoder.DecodeFile(path, none) || !decoder.trailerSeen() || decoder.imagesCounted() == 0) {
    out.refusal = kNotAPictureKey;
    return;
  }
  out.pictures = decoder.imagesCounted();
}

void ScanClip(const fs::path& path, SequenceScan& out) {
  video::ClipReader reader;
  engine::NoteFileAccess(engine::FileOp::kOpen, path);
  video::ClipReader::Fault f = reader.Open(path.string(), kMaxPicturePixels);
  size_t count = 0;
  if (f == video::ClipReader::Fault::kNone) f = reader.CountPictures(count);
  // A clip that opens and counts without a fault but holds no picture is refused as well.
  if (f != video::ClipReader::Fault::kNone || count == 0) {
    out.refusal = f == video::ClipReader::Fault::kNone ? kNotAPictureKey : ClipRefusal(f);
    return;
  }
  out.pictures = count;
}

using PageSink = std::function<bool(std::vector<engine::Color32>&)>;

std::string ReadGif(const fs::path& path, int pageW, int pageH, size_t limit, const PageSink& page,
                    const std::atomic<bool>* cancel) {
  gif::GifDecoder decoder;
  decoder.fitWidth = pageW, decoder.fitHeight = pageH;
  decoder.cancel = cancel;
  decoder.maxFileBytes = kMaxFileBytes;
  // The work grows with the pages made, which the limit bounds; the decoder's own bound is for
  // files shown small.
  decoder.maxWorkPixels =
      std::max<uint64_t>(decoder.maxWorkPixels, uint64_t(limit) * uint64_t(pageW) * pageH * 6);
  // Counts only the pictures the sink accepted; `stopped` marks the one it turned down.
  size_t handed = 0;
  bool stopped = false;
  decoder.onFrame = [&](gif::GifFrame& f) {
    std::vector<engine::Color32> fitted =
        FitToPage({f.width, f.height, std::move(f.pixels)}, pageW, pageH);
    stopped = !page(fitted);
    // With a limit of 3 the third accepted picture makes `handed` 3, and 3 < 3 ends the decoding
    // there.
    return !stopped && ++handed < limit;
  };
  gif::GifImage none;
  if (decoder.DecodeFile(path, none)) return kNotAPictureKey;
  // Has to come before the trailer test below: a GIF left early, say after 1000 of its 1003
  // images, need not have reached its trailer and would be taken for a damaged one.
  if (stopped || handed == limit || (cancel && cancel->load())) return {};
  if (decoder.budgetReached()) return kTooLargeKey;
  return decoder.trailerSeen() && handed > 0 ? std::string() : std::string(kNotAPictureKey);
}

std::string ReadClip(const fs::path& path, int pageW, int pageH, size_t limit, const PageSink& page,
                     const std::atomic<bool>* cancel) {
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, path);
  if (!fs::is_regular_file(path, ec)) return kNotAPictureKey;  // never wait on a pipe
  video::ClipReader reader;
  engine::NoteFileAccess(engine::FileOp::kOpen, path);
  if (auto f = reader.Open(path.string(), kMaxPicturePixels); f != video::ClipReader::Fault::kNone)
    return ClipRefusal(f);
  // Converted straight to the size the page shows it at, so that a large clip's pictures are
  // never held at their own size.
  const double scale =
      std::min({1.0, double(pageW) / reader.width(), double(pageH) / reader.height()});
  // Rounded to the nearest pixel: a 1920 × 1080 clip on an 800 × 600 page becomes 800 × 450. The
  // lower bound keeps a 4000 × 1 clip one row high, where rounding gives 0. The result never
  // exceeds the page, so `FitToPage` copies it 1:1 and only centres it.
  const int w = std::clamp(int(reader.width() * scale + 0.5), 1, pageW);
  const int h = std::clamp(int(reader.height() * scale + 0.5), 1, pageH);
  Picture picture{w, h, {}};
  size_t handed = 0;
  while (handed < limit && !(cancel && cancel->load())) {
    // False means either the end of the clip or a fault; only `fault()` tells them apart, and a
    // fault refuses the clip even after pictures were handed on.
    if (!reader.Next(w, h, picture.pixels)) {
      if (reader.fault() != video::ClipReader::Fault::kNone) return ClipRefusal(reader.fault());
      break;
    }
    std::vector<engine::Color32> fitted = FitToPage(picture, pageW, pageH);
    if (!page(fitted)) break;
    ++handed;
  }
  return handed > 0 || (cancel && cancel->load()) ? std::string() : std::string(kNotAPictureKey);
}

std::string ReadPngs(const std::vector<fs::path>& files, int pageW, int pageH, size_t limit,
                     const PageSink& page, const std::atomic<bool>* cancel) {
  for (size_t i = 0; i < files.size() && i < limit && !(cancel && cancel->load()); ++i) {
    ReadOutcome read = ReadPictureFile(files[i]);
    if (!read.refusal.empty()) return read.refusal;
    // `front()` is there: `ReadPictureFile` leaves the refusal empty only when it has added a
    // picture.
    std::vector<engine::Color32> fitted = FitToPage(read.pictures.front(), pageW, pageH);
    if (!page(fitted)) break;
  }
  return {};
}

}  // namespace

SequenceScan ScanSequence(const fs::path& path) {
  SequenceScan out;
  std::error_code ec;
  engine::NoteFileAccess(engine::FileOp::kList, path);
  if (fs::is_directory(path, ec)) {
    out.kind = SequenceKind::kPngFolder;
    out.files = NumberedPngs(path);
    out.pictures = out.files.size();
    // Also reached when the folder cannot be listed, as `NumberedPngs` then returns nothing. The
    // pictures themselves are not opened here, so a damaged one shows only in `ReadPngs`.
    if (out.files.empty()) out.refusal = kNothingToImportKey;
    return out;
  }
  uint8_t header[13] = {};
  size_t got = 0;
  if (!FirstBytes(path, header, sizeof header, got)) {
    out.refusal = kNotAPictureKey;
    return out;
  }
  if (got >= 3 && std::equal(header, header + 3, "GIF")) {
    out.kind = SequenceKind::kGif;
    // A GIF cut within its header is refused here, since `ScanGif` would take the zeros left in
    // the buffer for its size.
    if (got < sizeof header)
      out.refusal = kNotAPictureKey;
    else
      ScanGif(path, header, out);
    return out;
  }
  // Whatever is neither a folder nor a GIF ends up here, plain text included, and is refused if
  // the reader cannot open it.
  out.kind = SequenceKind::kClip;
  ScanClip(path, out);
  return out;
}

std::string ReadSequence(const SequenceScan& scan, const fs::path& path, int pageW, int pageH,
                         size_t limit, const PageSink& page, const std::atomic<bool>* cancel) {
  // A refused scan gives its own key back without the source being opened again.
  if (!scan.refusal.empty()) return scan.refusal;
  switch (scan.kind) {
    case SequenceKind::kGif:
      return ReadGif(path, pageW, pageH, limit, page, cancel);
    case SequenceKind::kClip:
      return ReadClip(path, pageW, pageH, limit, page, cancel);
    case SequenceKind::kPngFolder:
      return ReadPngs(scan.files, pageW, pageH, limit, page, cancel);
    case SequenceKind::kNone:
      break;
  }
  return kNotAPictureKey;
}

}  // namespace pomelu::importing
