// GifDecoder; see gif_decoder.h.
#include "gif/gif_decoder.h"

#include <algorithm>
#include <cstring>

#include "gif/lzw_decoder.h"

namespace gif {

int GifDecoder::Byte() {
  return pos_ < _stream.size() ? _stream[pos_++] : -1;
}

int GifDecoder::Int16() {
  if (pos_ + 2 > _stream.size()) {
    pos_ = _stream.size();
    return -1;
  }
  int v = _stream[pos_] | _stream[pos_ + 1] << 8;
  pos_ += 2;
  return v;
}

bool GifDecoder::Skip(size_t n) {
  if (_stream.size() - pos_ < n) {
    pos_ = _stream.size();
    return false;
  }
  pos_ += n;
  return true;
}

bool GifDecoder::SkipSubBlocks() {
  for (;;) {
    int n = Byte();
    if (n < 0) return false;
    if (n == 0) return true;
    if (!Skip(size_t(n))) return false;
  }
}

void GifDecoder::DecodeImage(std::span<const uint8_t> stream, GifImage& image) {
  _image = &image;
  _stream = stream;
  pos_ = 0;
  hasGraphicsControl_ = false;
  _graphicsControl = {};
  _currentFrame.clear();
  frameBytes_ = 0;
  work_ = 0;
  full_ = false;
  if (!Skip(6)) return;  // the signature
  // Logical screen descriptor.
  if (_stream.size() - pos_ < 7) return;
  auto& lsd = _logicalScreenDescriptor;
  lsd.Width = int16_t(Int16());
  lsd.Height = int16_t(Int16());
  int packed = Byte();
  lsd.GlobalColorTableFlag = (packed & 0x80) != 0;
  lsd.GlobalColorTableSize = 2 << (packed & 7);
  lsd.Background = uint8_t(Byte());
  Byte();  // aspect ratio
  const uint64_t w = uint16_t(lsd.Width), h = uint16_t(lsd.Height);
  if (w * h > kMaxCanvasPixels) return;
  _globalColorTable.clear();
  if (lsd.GlobalColorTableFlag) {
    size_t n = size_t(lsd.GlobalColorTableSize) * 3;
    if (_stream.size() - pos_ < n) return;
    _globalColorTable.assign(_stream.begin() + long(pos_), _stream.begin() + long(pos_ + n));
    pos_ += n;
  }
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    int b = Byte();
    if (b < 0 || b == EndIntroducer || b == Terminator) return;
    if (b == ImageDescriptorLabel) {
      if (!ReadImage() || full_) return;
      continue;
    }
    if (b != ExtensionIntroducer) continue;  // anything else is passed over
    int label = Byte();
    if (label < 0) return;
    if (label == GraphicControlLabel) {
      if (_stream.size() - pos_ < 6) return;
      Byte();  // block size
      int p = Byte();
      GifGraphicsControlExtension g;
      g.DisposalMethod = DisposalMethod((p >> 2) & 7);
      g.TransparencyFlag = (p & 1) != 0;
      g.DelayTime = Int16();
      g.TransparencyIndex = uint8_t(Byte());
      Byte();  // terminator
      _graphicsControl = g;
      hasGraphicsControl_ = true;
    } else if (label == CommentLabel) {
      if (!SkipSubBlocks()) return;
    } else if (label == PlainTextLabel) {
      if (!Skip(13) || !SkipSubBlocks()) return;
    } else if (label == ApplicationExtensionLabel) {
      if (!Skip(12) || !SkipSubBlocks()) return;
    }
    // Any other label is passed over without skipping its data.
  }
}

bool GifDecoder::ReadImage() {
  if (_stream.size() - pos_ < 9) return false;
  GifImageDescriptor d;
  d.Left = int16_t(Int16());
  d.Top = int16_t(Int16());
  d.Width = int16_t(Int16());
  d.Height = int16_t(Int16());
  int packed = Byte();
  d.LocalColorTableFlag = (packed & 0x80) != 0;
  d.InterlaceFlag = (packed & 0x40) != 0;
  d.LocalColorTableSize = 2 << (packed & 7);
  std::span<const uint8_t> table = _globalColorTable;
  int tableSize = int(_globalColorTable.size() / 3);
  if (d.LocalColorTableFlag) {
    size_t n = size_t(d.LocalColorTableSize) * 3;
    if (_stream.size() - pos_ < n) return false;
    table = _stream.subspan(pos_, n);
    tableSize = d.LocalColorTableSize;
    pos_ += n;
  }
  int dataSize = Byte();
  if (dataSize < 0) return false;
  // The indices are held before they are drawn: an image larger than the screen it is drawn on
  // (a 65535 x 65535 image in a 1 x 1 screen) would take gigabytes for nothing shown.
  const uint64_t area = uint64_t(uint16_t(d.Width)) * uint16_t(d.Height);
  const uint64_t screen = uint64_t(uint16_t(_logicalScreenDescriptor.Width)) *
                          uint16_t(_logicalScreenDescriptor.Height);
  if (area > screen) return false;
  // What drawing this image costs: its own pixels, the frame made of the screen, and a copy of
  // the screen for a disposal that restores the previous picture.
  const bool restores =
      hasGraphicsControl_ && _graphicsControl.DisposalMethod == DisposalMethod::RestoreToPrevious;
  work_ += 2 * area + screen * (restores ? 2 : 1);
  if (work_ > maxWorkPixels) return false;
  LzwResult lzw =
      LZWDecoder::DecodePixels(_stream, pos_, uint16_t(d.Width), uint16_t(d.Height), dataSize);
  pos_ = lzw.end;
  // A frame whose data the file cut off is not shown; nor is anything after it.
  if (lzw.truncated || lzw.invalid) return false;
  DrawFrame(d, table, tableSize, lzw.indices);
  return true;
}

void GifDecoder::DrawFrame(const GifImageDescriptor& d, std::span<const uint8_t> table,
                           int tableSize, const std::vector<uint8_t>& indices) {
  const int W = uint16_t(_logicalScreenDescriptor.Width);
  const int H = uint16_t(_logicalScreenDescriptor.Height);
  if (_currentFrame.empty()) _currentFrame.assign(size_t(W) * H * 4, 0);
  const GifGraphicsControlExtension* gc = hasGraphicsControl_ ? &_graphicsControl : nullptr;
  std::vector<uint8_t> previous;
  if (gc && gc->DisposalMethod == DisposalMethod::RestoreToPrevious) previous = _currentFrame;

  const int left = uint16_t(d.Left), top = uint16_t(d.Top);
  const int iw = uint16_t(d.Width), ih = uint16_t(d.Height);
  const bool transparent = gc && gc->TransparencyFlag;
  const int tIndex = gc ? gc->TransparencyIndex : -1;
  // Rows in file order: plain, or the four interlace passes.
  std::vector<int> rows;
  rows.reserve(size_t(ih));
  if (d.InterlaceFlag) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < ih; y += kStep[pass]) rows.push_back(y);
  } else {
    for (int y = 0; y < ih; ++y) rows.push_back(y);
  }
  size_t i = 0;
  for (int ry : rows) {
    const int y = top + ry;
    for (int rx = 0; rx < iw; ++rx, ++i) {
      const int x = left + rx;
      if (x >= W || y >= H) continue;
      const int index = indices[i];
      if (transparent && index == tIndex) continue;
      uint8_t* px = &_currentFrame[(size_t(y) * W + x) * 4];
      if (index < tableSize) {
        px[0] = table[3 * index];
        px[1] = table[3 * index + 1];
        px[2] = table[3 * index + 2];
      } else {
        px[0] = px[1] = px[2] = 0;  // an index past the table: black
      }
      px[3] = 255;
    }
  }
  GifFrame frame = MakeFrame();
  frameBytes_ += uint64_t(frame.pixels.size()) * 4;
  // Past the cap nothing more is decoded: the frames so far are what the file gives.
  if (frameBytes_ <= maxFrameBytes)
    _image->AddFrame(std::move(frame));
  else
    full_ = true;
  if (gc && gc->DelayTime > 0) _image->timePerFrame = float(gc->DelayTime);

  // Disposal before the next frame.
  if (gc && gc->DisposalMethod == DisposalMethod::RestoreToBackground) {
    for (int y = top; y < std::min(H, top + ih); ++y)
      if (left < W)
        std::memset(&_currentFrame[(size_t(y) * W + left) * 4], 0,
                    size_t(std::min(W, left + iw) - left) * 4);
  } else if (gc && gc->DisposalMethod == DisposalMethod::RestoreToPrevious) {
    _currentFrame = std::move(previous);
  }
}

GifFrame GifDecoder::MakeFrame() const {
  const int W = uint16_t(_logicalScreenDescriptor.Width);
  const int H = uint16_t(_logicalScreenDescriptor.Height);
  int f = 1;
  if (fitWidth > 0 && fitHeight > 0)
    while ((W + f - 1) / f > fitWidth || (H + f - 1) / f > fitHeight) ++f;
  if (f == 1) {
    GifFrame frame(W, H);
    for (int y = 0; y < H; ++y)
      std::memcpy(&frame.pixels[size_t(H - 1 - y) * W], &_currentFrame[size_t(y) * W * 4],
                  size_t(W) * 4);
    return frame;
  }
  const int w = std::max(1, W / f), h = std::max(1, H / f);
  GifFrame frame(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = y * f; yy < std::min(H, (y + 1) * f); ++yy)
        for (int xx = x * f; xx < std::min(W, (x + 1) * f); ++xx, ++n) {
          const uint8_t* px = &_currentFrame[(size_t(yy) * W + xx) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
        }
      if (n == 0) continue;
      frame.SetPixelEx(
          x, y,
          {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n), uint8_t(sum[3] / n)});
    }
  return frame;
}

}  // namespace gif
