// GifDecoder; see gif_decoder.h.
#include "gif/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/platform/atomic_file.h"
#include "gif/lzw_decoder.h"

namespace gif {

namespace {

bool SkipSubBlocks(ByteReader& in) {
  for (;;) {
    const int n = in.Byte();
    if (n < 0) return false;
    if (n == 0) return true;
    if (!in.Skip(size_t(n))) return false;
  }
}

int Int16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

}  // namespace

void GifDecoder::DecodeImage(std::span<const uint8_t> stream, GifImage& image) {
  ByteReader reader(stream);
  DecodeImage(reader, image);
}

std::error_code GifDecoder::DecodeFile(const std::filesystem::path& path, GifImage& image) {
  engine::InputFile file;
  // The cap is maxFileBytes, as the reader goes: a larger file gives the frames before it.
  if (auto ec = file.Open(path, std::numeric_limits<size_t>::max())) return ec;
  ByteReader reader(
      [&](uint8_t* into, size_t n) -> size_t {
        if (cancel && cancel->load(std::memory_order_relaxed)) return 0;
        size_t got = 0;
        if (file.Read({into, n}, got)) return 0;
        return got;
      },
      maxFileBytes);
  DecodeImage(reader, image);
  return {};
}

void GifDecoder::DecodeImage(ByteReader& stream, GifImage& image) {
  _image = &image;
  _stream = &stream;
  hasGraphicsControl_ = false;
  _graphicsControl = {};
  _currentFrame.clear();
  _globalColorTable.clear();
  frameBytes_ = 0;
  work_ = 0;
  budgetReached_ = false;
  trailerSeen_ = false;
  stopped_ = false;
  counted_ = 0;
  if (!stream.Skip(6)) return;  // the signature
  // Logical screen descriptor.
  uint8_t b[7];
  if (!stream.Read(b, 7)) return;
  auto& lsd = _logicalScreenDescriptor;
  lsd.Width = int16_t(Int16(b));
  lsd.Height = int16_t(Int16(b + 2));
  lsd.GlobalColorTableFlag = (b[4] & 0x80) != 0;
  lsd.GlobalColorTableSize = 2 << (b[4] & 7);
  lsd.Background = b[5];
  // b[6]: the aspect ratio, not used.

  // The canvas: the screen itself, or blocks of it as large as fitting the size asked for needs.
  const int W = uint16_t(lsd.Width), H = uint16_t(lsd.Height);
  int f = 1;
  if (fitWidth > 0 && fitHeight > 0 && W > 0 && H > 0)
    f = std::max({1, (W + fitWidth - 1) / fitWidth, (H + fitHeight - 1) / fitHeight});
  if (f == 1) {
    canvasW_ = W;
    canvasH_ = H;
    blockW_ = blockH_ = 1;
  } else {
    canvasW_ = std::max(1, W / f);
    canvasH_ = std::max(1, H / f);
    blockW_ = std::min(f, W);
    blockH_ = std::min(f, H);
  }
  // A screen with no pixels holds no picture (every image must fit inside it): nothing to decode,
  // rather than frames of no pixels.
  if (canvasW_ == 0 || canvasH_ == 0) return;
  if (uint64_t(canvasW_) * uint64_t(canvasH_) > kMaxCanvasPixels) return;

  if (lsd.GlobalColorTableFlag) {
    _globalColorTable.resize(size_t(lsd.GlobalColorTableSize) * 3);
    if (!stream.Read(_globalColorTable.data(), _globalColorTable.size())) return;
  }
  for (;;) {
    if (stopped_ || (cancel && cancel->load(std::memory_order_relaxed))) return;
    const int intro = stream.Byte();
    trailerSeen_ = intro == EndIntroducer;
    if (intro < 0 || intro == EndIntroducer || intro == Terminator) return;
    if (intro == ImageDescriptorLabel) {
      if (!ReadImage()) return;
      continue;
    }
    if (intro != ExtensionIntroducer) continue;  // anything else is passed over
    const int label = stream.Byte();
    if (label < 0) return;
    if (label == GraphicControlLabel) {
      uint8_t g[6];
      if (!stream.Read(g, 6)) return;
      // g[0]: the block size; g[5]: the terminator.
      GifGraphicsControlExtension gc;
      gc.DisposalMethod = DisposalMethod((g[1] >> 2) & 7);
      gc.TransparencyFlag = (g[1] & 1) != 0;
      gc.DelayTime = Int16(g + 2);
      gc.TransparencyIndex = g[4];
      _graphicsControl = gc;
      hasGraphicsControl_ = true;
    } else if (label == CommentLabel) {
      if (!SkipSubBlocks(stream)) return;
    } else if (label == PlainTextLabel) {
      if (!stream.Skip(13) || !SkipSubBlocks(stream)) return;
    } else if (label == ApplicationExtensionLabel) {
      if (!stream.Skip(12) || !SkipSubBlocks(stream)) return;
    }
    // Any other label is passed over without skipping its data.
  }
}

bool GifDecoder::ReadImage() {
  uint8_t b[9];
  if (!_stream->Read(b, 9)) return false;
  GifImageDescriptor d;
  d.Left = int16_t(Int16(b));
  d.Top = int16_t(Int16(b + 2));
  d.Width = int16_t(Int16(b + 4));
  d.Height = int16_t(Int16(b + 6));
  d.LocalColorTableFlag = (b[8] & 0x80) != 0;
  d.InterlaceFlag = (b[8] & 0x40) != 0;
  d.LocalColorTableSize = 2 << (b[8] & 7);
  const uint8_t* table = _globalColorTable.data();
  int tableSize = int(_globalColorTable.size() / 3);
  uint8_t local[256 * 3];
  if (d.LocalColorTableFlag) {
    if (!_stream->Read(local, size_t(d.LocalColorTableSize) * 3)) return false;
    table = local;
    tableSize = d.LocalColorTableSize;
  }
  const int dataSize = _stream->Byte();
  if (dataSize < 0) return false;
  // An image larger than the screen it is drawn on (a 65535 x 65535 image in a 1 x 1 screen)
  // would cost its whole area for nothing shown.
  const uint64_t area = uint64_t(uint16_t(d.Width)) * uint16_t(d.Height);
  const uint64_t screen = uint64_t(uint16_t(_logicalScreenDescriptor.Width)) *
                          uint16_t(_logicalScreenDescriptor.Height);
  if (area > screen) return false;
  if (countOnly) {
    ++counted_;
    return SkipSubBlocks(*_stream);
  }
  // The frame this image adds must fit in the frames' budget.
  const uint64_t framePixels = uint64_t(canvasW_) * uint64_t(canvasH_);
  if (frameBytes_ + framePixels * 4 + kFrameOverheadBytes > maxFrameBytes) {
    budgetReached_ = true;
    return false;
  }
  // What the image costs: its indices decoded and drawn, the part of the canvas a disposal saves
  // and restores or clears (at most its area), and the frame made of the canvas.
  const bool disposes = hasGraphicsControl_ &&
                        (_graphicsControl.DisposalMethod == DisposalMethod::RestoreToPrevious ||
                         _graphicsControl.DisposalMethod == DisposalMethod::RestoreToBackground);
  work_ += 2 * area + (disposes ? 2 * area : 0) + framePixels;
  if (work_ > maxWorkPixels) {
    budgetReached_ = true;
    return false;
  }
  // A frame whose data the file cut off is not shown; nor is anything after it.
  return DrawImage(d, table, tableSize, dataSize);
}

bool GifDecoder::DrawImage(const GifImageDescriptor& d, const uint8_t* table, int tableSize,
                           int dataSize) {
  if (_currentFrame.empty()) _currentFrame.assign(size_t(canvasW_) * size_t(canvasH_) * 4, 0);
  const GifGraphicsControlExtension* gc = hasGraphicsControl_ ? &_graphicsControl : nullptr;
  const int left = uint16_t(d.Left), top = uint16_t(d.Top);
  const int iw = uint16_t(d.Width), ih = uint16_t(d.Height);
  // The image's part of the screen that the canvas shows, [x0, x1) × [y0, y1), and the canvas
  // pixels it touches, [bx0, bx1) × [by0, by1).
  const int shownW = canvasW_ * blockW_, shownH = canvasH_ * blockH_;
  const int x0 = std::min(left, shownW), x1 = std::min(left + iw, shownW);
  const int y0 = std::min(top, shownH), y1 = std::min(top + ih, shownH);
  const bool shown = x1 > x0 && y1 > y0;
  const int bx0 = x0 / blockW_, bx1 = shown ? (x1 - 1) / blockW_ + 1 : bx0;
  const int by0 = y0 / blockH_, by1 = shown ? (y1 - 1) / blockH_ + 1 : by0;
  const size_t touchedW = size_t(bx1 - bx0), touchedH = size_t(by1 - by0);
  auto canvasAt = [&](int bx, int by) { return &_currentFrame[(size_t(by) * canvasW_ + bx) * 4]; };

  // A disposal that restores the previous picture keeps only what this image may change.
  std::vector<uint8_t> previous;
  const bool restores = gc && gc->DisposalMethod == DisposalMethod::RestoreToPrevious;
  if (restores) {
    previous.resize(touchedW * touchedH * 4);
    for (int by = by0; by < by1; ++by)
      std::memcpy(&previous[size_t(by - by0) * touchedW * 4], canvasAt(bx0, by), touchedW * 4);
  }

  const bool transparent = gc && gc->TransparencyFlag;
  const int tIndex = gc ? gc->TransparencyIndex : -1;
  auto colourOf = [&](int index, uint8_t* rgb) {
    if (index < tableSize) {
      std::memcpy(rgb, table + 3 * index, 3);
    } else {
      rgb[0] = rgb[1] = rgb[2] = 0;  // an index past the table: black
    }
  };
  // Shrunk, the image's pixels are summed per canvas pixel first and blended in once complete.
  const bool shrunk = blockW_ * blockH_ > 1;
  struct Sum {
    uint64_t n = 0, c[4] = {0, 0, 0, 0};
  };
  std::vector<Sum> sums(shrunk ? touchedW * touchedH : 0);

  // Rows arrive in file order: plain, or the four interlace passes.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  int pass = 0, ry = 0;
  auto sink = [&](const uint8_t* indices) {
    const int y = top + ry;
    if (d.InterlaceFlag) {
      ry += kStep[pass];
      while (ry >= ih && pass < 3) ry = kStart[++pass];
    } else {
      ++ry;
    }
    if (y >= y1 || !shown) return;
    const uint8_t* in = indices + (x0 - left);
    if (!shrunk) {
      uint8_t* px = canvasAt(x0, y);
      for (int x = x0; x < x1; ++x, ++in, px += 4) {
        if (transparent && *in == tIndex) continue;
        colourOf(*in, px);
        px[3] = 255;
      }
      return;
    }
    Sum* s = &sums[size_t(y / blockH_ - by0) * touchedW];
    int edge = (bx0 + 1) * blockW_;  // where the next canvas pixel starts
    for (int x = x0; x < x1; ++x, ++in) {
      if (x == edge) {
        ++s;
        edge += blockW_;
      }
      if (transparent && *in == tIndex) continue;
      uint8_t rgb[3];
      colourOf(*in, rgb);
      s->c[0] += rgb[0];
      s->c[1] += rgb[1];
      s->c[2] += rgb[2];
      s->c[3] += 255;
      ++s->n;
    }
  };
  if (LZWDecoder::DecodePixels(*_stream, iw, ih, dataSize, sink) != LZWDecoder::Result::Complete)
    return false;

  const uint64_t block = uint64_t(blockW_) * uint64_t(blockH_);
  if (shrunk) {
    // The drawn pixels replace as many of the pixel's mean.
    for (size_t i = 0; i < sums.size(); ++i) {
      const Sum& s = sums[i];
      if (s.n == 0) continue;
      uint8_t* px = canvasAt(bx0 + int(i % touchedW), by0 + int(i / touchedW));
      for (int c = 0; c < 4; ++c) px[c] = uint8_t((s.c[c] + px[c] * (block - s.n)) / block);
    }
  }

  AddFrameFromCanvas();
  if (gc && gc->DelayTime > 0) _image->timePerFrame = float(gc->DelayTime);

  // Disposal before the next frame.
  if (gc && gc->DisposalMethod == DisposalMethod::RestoreToBackground) {
    // The image's rectangle becomes transparent: as much of each canvas pixel as it covers.
    for (int by = by0; by < by1; ++by) {
      const uint64_t rows = uint64_t(std::min(y1, (by + 1) * blockH_) - std::max(y0, by * blockH_));
      for (int bx = bx0; bx < bx1; ++bx) {
        const uint64_t cols =
            uint64_t(std::min(x1, (bx + 1) * blockW_) - std::max(x0, bx * blockW_));
        uint8_t* px = canvasAt(bx, by);
        for (int c = 0; c < 4; ++c) px[c] = uint8_t(px[c] * (block - rows * cols) / block);
      }
    }
  } else if (restores) {
    for (int by = by0; by < by1; ++by)
      std::memcpy(canvasAt(bx0, by), &previous[size_t(by - by0) * touchedW * 4], touchedW * 4);
  }
  return true;
}

void GifDecoder::AddFrameFromCanvas() {
  GifFrame frame(canvasW_, canvasH_);
  for (int y = 0; y < canvasH_ && canvasW_ > 0; ++y)
    std::memcpy(&frame.pixels[size_t(canvasH_ - 1 - y) * canvasW_],
                &_currentFrame[size_t(y) * canvasW_ * 4], size_t(canvasW_) * 4);
  if (onFrame) {
    stopped_ = !onFrame(frame);
    return;
  }
  frameBytes_ += uint64_t(frame.pixels.size()) * 4 + kFrameOverheadBytes;
  _image->AddFrame(std::move(frame));
}

}  // namespace gif
