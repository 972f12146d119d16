// GifEncoder: writes an animated GIF89a file frame by frame. Every frame gets a palette of 256
// colours of its own (PaletteQuantiser: its exact colours when it has no more, else groups cut
// by squared error and refined by k-means); the first frame's palette is the global colour
// table and later frames carry a local table of their own. The file loops ("NETSCAPE2.0", 0 =
// forever) and every frame has a graphic control extension with the delay. The records and the
// LZW coding (LzwEncoder) are ours, written through one large buffer.
//
// Frames are independent (each has a palette of its own), so several are encoded at once: the
// encoder keeps a few lanes, threads of its own that each quantise, map and code a whole frame
// and write it when its turn comes, in the order the frames were added. AddFrame hands the frame
// to a free lane, or, when every lane is busy, encodes it on the caller's thread as one more lane.
// Every frame's bytes are the same whichever thread made them. The lanes end with Finish, Close
// or the encoder, before any of them returns. With a single core, or SetOneThread, the caller
// does everything itself.
//
// Errors are thrown: std::system_error when the file cannot be created or written (by the call
// that finds a lane's failure), std::logic_error for a call out of order,
// std::invalid_argument for a missing or malformed frame. One encoder belongs to one thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/background_work.h"
#include "engine/platform/output_file.h"
#include "gif/gif_frame.h"
#include "gif/lzw_encoder.h"
#include "gif/palette_quantiser.h"

namespace gif {

class GifEncoder {
 public:
  // Repeat 0 (forever), quality 100, no delay.
  GifEncoder();
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // Every frame's delay becomes ms / 10 rounded to whole hundredths of a second (0 … 65535).
  void SetDelay(int ms);
  // -1: play once (no looping extension); 0: forever; n: n repeats.
  void SetRepeat(int repeat) { repeat_ = repeat; }
  // The palette's effort, 1 (the most rounds of refinement) … 100 and more (fewest, fastest).
  void SetQuality(int quality) { quality_ = quality < 1 ? 1 : quality; }
  int delayHundredths() const { return delay_; }
  // Encodes every frame on the caller's thread, without lanes (from the next Start): for
  // measuring the encoder one thread against one.
  void SetOneThread(bool one) { oneThread_ = one; }

  // Starts `file`: written under a temporary name beside it and put in place by Finish, over an
  // earlier regular file of that name (a folder, a device or a link there is refused).
  void Start(const std::string& file);
  // Adds one frame; the first frame fixes the logical screen size, and later frames must have
  // the same size. The pixel rows are read from the last of the array (the picture's top) to
  // the first; alpha is ignored. A lane that takes the frame copies its pixels.
  void AddFrame(const GifFrame* frame);
  // The same without the copy: a lane takes the frame's pixels, and leaves in their place the
  // memory of a frame it has done with (of the same size, to be filled again) or none. Encoded on
  // the caller's thread, the frame keeps its pixels.
  void AddFrameTaking(GifFrame& frame);
  // Writes the trailer and closes the file.
  void Finish();

  bool started() const { return file_ != nullptr; }

 private:
  // One frame being encoded: its pixels (a lane's own copy), its colour table and the coded
  // image data with its sub-block framing, ready to be written.
  struct Frame {
    std::vector<engine::Color32> pixels;
    std::array<uint8_t, 3 * PaletteQuantiser::kColours> table{};
    std::vector<uint32_t> runs;  // the indices as LzwEncoder's runs, in the file's order
    std::vector<uint8_t> coded, framed;
    bool first = false;
    int width = 0, height = 0, delay = 0, repeat = 0;
    uint64_t seq = 0;  // its place among the frames, from 0
  };
  // What encodes a frame: a quantiser and a coder of its own, and the frame.
  struct Lane {
    PaletteQuantiser quantiser;
    LzwEncoder lzw;
    Frame frame;
    bool busy = false;  // under mu_
    // Registered by the caller with each frame it hands over, ended once the frame is written:
    // a headless run waits for the frame even while the caller waits for the main thread.
    engine::BackgroundTask task;
    std::thread thread;
  };

  void Close();
  [[noreturn]] void Fail(const char* what);
  // Throws a lane's failure, if there was one, after closing.
  void RethrowLaneFailure();
  void Write(const void* bytes, size_t n);
  // Fills in a frame's place, size, delay and firstness before it is encoded.
  void Describe(Frame& f);
  // Quantises, maps and codes `pixels` into f (any thread, with the lane's own tools).
  void Encode(const std::vector<engine::Color32>& pixels, Frame& f, PaletteQuantiser& quantiser,
              LzwEncoder& lzw);
  // Waits for the frame's turn, writes its records, colour table and image data, and lets the
  // next frame go; a failure is kept for the caller (a lane) or thrown (the caller's thread).
  void WriteInTurn(Frame& f, bool keepFailure);
  void WriteFrame(const Frame& f);
  void LaneLoop(Lane& lane);
  // Waits until every frame added has been written.
  void WaitForLanes();
  void StopLanes();
  // Throws for a call out of order or a frame that does not fit; fixes the size at the first.
  void CheckFrame(const GifFrame* frame);
  // Hands the frame to a free lane, copying its pixels, or taking them from `take` (the frame
  // itself) when given; false when every lane is busy.
  bool HandToLane(const GifFrame& frame, GifFrame* take);
  void EncodeHere(const GifFrame& frame);

  int delay_ = 0;
  int repeat_ = 0;
  int quality_ = 100;
  bool oneThread_ = false;
  std::string path_;
  engine::OutputFile out_;
  FILE* file_ = nullptr;  // out_'s stream while a file is being written
  bool firstFrame_ = true;
  int width_ = 0, height_ = 0;
  uint64_t added_ = 0;          // frames handed out so far
  PaletteQuantiser quantiser_;  // the caller's
  LzwEncoder lzw_;
  Frame making_;
  std::vector<char> buffer_;  // the file's write buffer

  // Under mu_: which frame is written next, the lanes' work and end, and the first failure.
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t written_ = 0;
  bool stopLanes_ = false;
  std::exception_ptr laneError_;
  std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace gif
