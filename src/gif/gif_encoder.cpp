// GifEncoder; see gif_encoder.h.
#include "gif/gif_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/platform/output_file.h"

namespace gif {

namespace {

constexpr int kPaletteSize = 256;
constexpr size_t kFileBuffer = size_t{1} << 20;
constexpr uint8_t kExtension = 0x21, kImage = 0x2c, kTrailer = 0x3b;
constexpr uint8_t kApplicationLabel = 0xff, kGraphicControlLabel = 0xf9;
// A colour table of 256 entries (2^(7+1)) with 8 bits per primary.
constexpr uint8_t kTableOf256 = 0x80 | 0x70 | 0x07;

void Le16(uint8_t* p, int v) {
  p[0] = uint8_t(v & 0xff);
  p[1] = uint8_t(v >> 8 & 0xff);
}

}  // namespace

GifEncoder::GifEncoder() = default;

GifEncoder::~GifEncoder() {
  Close();
}

void GifEncoder::SetDelay(int ms) {
  // The file holds an unsigned 16-bit delay: a negative interval (a speed step below the
  // table) shows as 0, not as 655 seconds.
  delay_ = int(std::clamp<long>(std::lround(ms / 10.0), 0, 65535));
}

void GifEncoder::StopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stopWriter_ = true;
  }
  cv_.notify_all();
  writer_.join();
  hasFrame_ = false;
  stopWriter_ = false;
}

void GifEncoder::Close() {
  StopWriter();
  // An unfinished file never reaches its name.
  out_.Abandon();
  file_ = nullptr;
}

void GifEncoder::Fail(const char* what) {
  int e = errno ? errno : EIO;
  Close();
  throw std::system_error(e, std::generic_category(), std::string(what) + " '" + path_ + "'");
}

void GifEncoder::RethrowWriterFailure() {
  if (!writerError_) return;
  std::exception_ptr e = std::exchange(writerError_, nullptr);
  Close();
  std::rethrow_exception(e);
}

void GifEncoder::Write(const void* bytes, size_t n) {
  // On the writer thread too: the caller that finds the failure closes the file.
  if (std::fwrite(bytes, 1, n, file_) != n || std::ferror(file_))
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            "cannot write '" + path_ + "'");
}

void GifEncoder::Start(const std::string& file) {
  Close();
  path_ = file;
  firstFrame_ = true;
  writerError_ = nullptr;
  errno = 0;
  if (auto ec = out_.Open(file)) {
    errno = ec.value();
    Fail(ec == engine::NotARegularFileError() ? "not a regular file, refused:" : "cannot create");
  }
  file_ = out_.stream();
  buffer_.resize(kFileBuffer);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  try {
    Write("GIF89a", 6);  // GIF89a: extensions follow
  } catch (...) {
    Close();
    throw;
  }
  if (!oneThread_ && std::thread::hardware_concurrency() > 1)
    writer_ = std::thread([this] { WriterLoop(); });
}

void GifEncoder::WriterLoop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return hasFrame_ || stopWriter_; });
    if (!hasFrame_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      WriteFrame(handed_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !writerError_) writerError_ = failure;
    hasFrame_ = false;
    cv_.notify_all();
  }
}

void GifEncoder::WaitForWriter(std::unique_lock<std::mutex>& lock) {
  cv_.wait(lock, [this] { return !hasFrame_; });
}

void GifEncoder::Quantise(const GifFrame& frame) {
  const int w = frame.width, h = frame.height;
  // Quality 100, the export's, settles drawings well in three rounds; finer settings refine more.
  const int rounds = quality_ >= 100 ? 3 : quality_ >= 10 ? 6 : 10;
  quantiser_.Build(frame.pixels, w, rounds);
  making_.table = quantiser_.ColorMap();
  making_.indices.resize(size_t(w) * h);
  // The file's first row is the picture's top, the last of the array.
  for (int row = h - 1; row >= 0; --row)
    quantiser_.MapRow(row, making_.indices.data() + size_t(h - 1 - row) * w);
}

void GifEncoder::WriteFrame(Frame& f) {
  if (f.first) {
    uint8_t screen[7] = {0, 0, 0, 0, kTableOf256, 0, 0};
    Le16(screen, f.width);
    Le16(screen + 2, f.height);
    Write(screen, sizeof screen);
    Write(f.table.data(), f.table.size());
    if (f.repeat >= 0) {
      uint8_t loop[19] = {kExtension, kApplicationLabel,
                          11,         'N',
                          'E',        'T',
                          'S',        'C',
                          'A',        'P',
                          'E',        '2',
                          '.',        '0',
                          3,          1,
                          0,          0,
                          0};
      Le16(loop + 16, f.repeat);
      Write(loop, sizeof loop);
    }
  }
  // Delay, no transparent colour, no disposal asked for.
  uint8_t control[8] = {kExtension, kGraphicControlLabel, 4, 0, 0, 0, 0, 0};
  Le16(control + 4, f.delay);
  Write(control, sizeof control);
  uint8_t image[10] = {kImage, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(image + 5, f.width);
  Le16(image + 7, f.height);
  image[9] = f.first ? 0 : kTableOf256 & ~0x70;  // a local table after the first frame
  Write(image, sizeof image);
  if (!f.first) Write(f.table.data(), f.table.size());
  lzw_.Encode(f.indices, coded_);
  // Sub-blocks of at most 255 bytes, each after its length, then the empty one.
  framed_.clear();
  framed_.reserve(coded_.size() + coded_.size() / 255 + 3);
  framed_.push_back(uint8_t(LzwEncoder::kMinCodeSize));
  for (size_t at = 0; at < coded_.size(); at += 255) {
    const size_t n = std::min<size_t>(255, coded_.size() - at);
    framed_.push_back(uint8_t(n));
    framed_.insert(framed_.end(), coded_.begin() + std::ptrdiff_t(at),
                   coded_.begin() + std::ptrdiff_t(at + n));
  }
  framed_.push_back(0);
  Write(framed_.data(), framed_.size());
}

void GifEncoder::AddFrame(const GifFrame* frame) {
  if (!file_) throw std::logic_error("GifEncoder::AddFrame before Start");
  if (!frame) throw std::invalid_argument("GifEncoder::AddFrame: no frame");
  if (frame->width <= 0 || frame->height <= 0 || frame->width > 65535 || frame->height > 65535 ||
      frame->pixels.size() != size_t(frame->width) * frame->height)
    throw std::invalid_argument("GifEncoder::AddFrame: the frame's size and pixels disagree");
  if (!firstFrame_ && (frame->width != width_ || frame->height != height_))
    throw std::invalid_argument("GifEncoder::AddFrame: every frame must have the first's size");
  if (firstFrame_) {
    width_ = frame->width;
    height_ = frame->height;
  }
  Quantise(*frame);
  making_.first = firstFrame_;
  making_.width = width_;
  making_.height = height_;
  making_.delay = delay_;
  making_.repeat = repeat_;
  errno = 0;
  if (writer_.joinable()) {
    std::unique_lock lock(mu_);
    WaitForWriter(lock);
    if (writerError_) {
      lock.unlock();
      RethrowWriterFailure();
    }
    std::swap(handed_, making_);
    hasFrame_ = true;
    lock.unlock();
    cv_.notify_all();
  } else {
    try {
      WriteFrame(making_);
    } catch (...) {
      Close();
      throw;
    }
  }
  firstFrame_ = false;
}

void GifEncoder::Finish() {
  if (!file_) throw std::logic_error("GifEncoder::Finish before Start");
  if (writer_.joinable()) {
    std::unique_lock lock(mu_);
    WaitForWriter(lock);
  }
  StopWriter();
  RethrowWriterFailure();
  errno = 0;
  try {
    if (firstFrame_) {
      // No frame: a valid, empty picture of no size and no colour table.
      const uint8_t screen[7] = {0, 0, 0, 0, 0x70, 0, 0};
      Write(screen, sizeof screen);
    }
    Write(&kTrailer, 1);
  } catch (...) {
    Close();
    throw;
  }
  int e = errno ? errno : EIO;
  bool ok = !std::ferror(file_);
  if (ok) {
    // Flushed to the device and put in place whole, over the earlier file.
    if (auto ec = out_.Commit()) ok = false, e = ec.value();
  }
  file_ = nullptr;
  if (!ok) {
    out_.Abandon();
    throw std::system_error(e, std::generic_category(), "cannot finish '" + path_ + "'");
  }
}

}  // namespace gif
