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

void GifEncoder::StopLanes() {
  {
    std::lock_guard lock(mu_);
    stopLanes_ = true;
  }
  cv_.notify_all();
  for (auto& lane : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
  lanes_.clear();
  stopLanes_ = false;
}

void GifEncoder::Close() {
  StopLanes();
  // An unfinished file never reaches its name.
  out_.Abandon();
  file_ = nullptr;
}

void GifEncoder::Fail(const char* what) {
  int e = errno ? errno : EIO;
  Close();
  throw std::system_error(e, std::generic_category(), std::string(what) + " '" + path_ + "'");
}

void GifEncoder::RethrowLaneFailure() {
  std::exception_ptr e;
  {
    std::lock_guard lock(mu_);
    e = std::exchange(laneError_, nullptr);
  }
  if (!e) return;
  Close();
  std::rethrow_exception(e);
}

void GifEncoder::Write(const void* bytes, size_t n) {
  // From a lane too: the caller that finds the failure closes the file.
  if (std::fwrite(bytes, 1, n, file_) != n || std::ferror(file_))
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            "cannot write '" + path_ + "'");
}

void GifEncoder::Start(const std::string& file) {
  Close();
  path_ = file;
  firstFrame_ = true;
  added_ = 0;
  written_ = 0;
  laneError_ = nullptr;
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
  // A lane for every four cores, two at most (the pages come from decode workers meanwhile),
  // and the caller's thread besides.
  const int cores = int(std::thread::hardware_concurrency());
  const int lanes = oneThread_ || cores < 2 ? 0 : std::clamp(cores / 4, 1, 2);
  for (int i = 0; i < lanes; ++i) {
    lanes_.push_back(std::make_unique<Lane>());
    Lane& lane = *lanes_.back();
    lane.thread = std::thread([this, &lane] { LaneLoop(lane); });
  }
}

void GifEncoder::Describe(Frame& f) {
  f.first = firstFrame_;
  f.width = width_;
  f.height = height_;
  f.delay = delay_;
  f.repeat = repeat_;
  f.seq = added_++;
  firstFrame_ = false;
}

void GifEncoder::Encode(const std::vector<engine::Color32>& pixels, Frame& f,
                        PaletteQuantiser& quantiser, LzwEncoder& lzw) {
  const int w = f.width, h = f.height;
  // Quality 100, the export's, settles drawings well in three rounds; finer settings refine more.
  const int rounds = quality_ >= 100 ? 3 : quality_ >= 10 ? 6 : 10;
  quantiser.Build(pixels, w, rounds);
  f.table = quantiser.ColorMap();
  // The file's first row is the picture's top, the last of the array. The coder takes the rows'
  // stretches of one index as they are, joined where one row ends with the next one's index.
  f.runs.clear();
  for (int row = h - 1; row >= 0; --row)
    quantiser.ForEachRun(
        row, [&](uint8_t index, uint32_t length) { LzwEncoder::AppendRun(f.runs, index, length); });
  lzw.EncodeRuns(f.runs, size_t(w) * size_t(h), f.coded);
  // Sub-blocks of at most 255 bytes, each after its length, then the empty one.
  f.framed.clear();
  f.framed.reserve(f.coded.size() + f.coded.size() / 255 + 3);
  f.framed.push_back(uint8_t(LzwEncoder::kMinCodeSize));
  for (size_t at = 0; at < f.coded.size(); at += 255) {
    const size_t n = std::min<size_t>(255, f.coded.size() - at);
    f.framed.push_back(uint8_t(n));
    f.framed.insert(f.framed.end(), f.coded.begin() + std::ptrdiff_t(at),
                    f.coded.begin() + std::ptrdiff_t(at + n));
  }
  f.framed.push_back(0);
}

void GifEncoder::WriteFrame(const Frame& f) {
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
  Write(f.framed.data(), f.framed.size());
}

void GifEncoder::WriteInTurn(Frame& f, bool keepFailure) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return written_ == f.seq || stopLanes_; });
  if (written_ != f.seq) return;  // closing: nothing more is written
  // After a failure (this frame's encoding or an earlier write) nothing more goes to the file.
  const bool failed = laneError_ != nullptr;
  lock.unlock();
  std::exception_ptr failure;
  try {
    // Only the frame whose turn it is writes: the file is this thread's until it is passed on.
    if (!failed) WriteFrame(f);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  if (failure && !laneError_) laneError_ = failure;
  ++written_;
  lock.unlock();
  cv_.notify_all();
  if (failure && !keepFailure) RethrowLaneFailure();
}

void GifEncoder::LaneLoop(Lane& lane) {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return lane.busy || stopLanes_; });
      if (!lane.busy) return;
    }
    try {
      Encode(lane.frame.pixels, lane.frame, lane.quantiser, lane.lzw);
    } catch (...) {
      std::lock_guard lock(mu_);
      if (!laneError_) laneError_ = std::current_exception();
    }
    WriteInTurn(lane.frame, true);
    {
      std::lock_guard lock(mu_);
      lane.task.Finish();
      lane.busy = false;
    }
    cv_.notify_all();
  }
}

void GifEncoder::WaitForLanes() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return written_ == added_; });
}

void GifEncoder::CheckFrame(const GifFrame* frame) {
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
  RethrowLaneFailure();
}

bool GifEncoder::HandToLane(const GifFrame& frame, GifFrame* take) {
  Lane* free = nullptr;
  {
    std::lock_guard lock(mu_);
    for (auto& lane : lanes_)
      if (!lane->busy) free = lane.get();
  }
  if (!free) return false;
  Describe(free->frame);
  if (take)
    std::swap(free->frame.pixels, take->pixels);
  else
    free->frame.pixels = frame.pixels;
  {
    std::lock_guard lock(mu_);
    free->task = engine::BackgroundTask("GIF encoding lane");
    free->busy = true;
  }
  cv_.notify_all();
  // Memory of another size is no use to the caller.
  if (take && take->pixels.size() != free->frame.pixels.size()) take->pixels.clear();
  return true;
}

void GifEncoder::EncodeHere(const GifFrame& frame) {
  Describe(making_);
  errno = 0;
  try {
    Encode(frame.pixels, making_, quantiser_, lzw_);
  } catch (...) {
    // The lanes' frames before this one are still written in turn; this one is not.
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return written_ == making_.seq; });
    ++written_;
    lock.unlock();
    cv_.notify_all();
    Close();
    throw;
  }
  WriteInTurn(making_, false);  // closes the file on a failure
}

void GifEncoder::AddFrame(const GifFrame* frame) {
  CheckFrame(frame);
  if (!HandToLane(*frame, nullptr)) EncodeHere(*frame);
}

void GifEncoder::AddFrameTaking(GifFrame& frame) {
  CheckFrame(&frame);
  if (!HandToLane(frame, &frame)) EncodeHere(frame);
}

void GifEncoder::Finish() {
  if (!file_) throw std::logic_error("GifEncoder::Finish before Start");
  WaitForLanes();
  StopLanes();
  RethrowLaneFailure();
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
