// GifEncoder: writes an animated GIF89a file frame by frame. Every frame gets a palette of 256
// colours of its own (PaletteQuantiser: its exact colours when it has no more, else groups cut
// by squared error and refined by k-means); the first frame's palette is the global colour
// table and later frames carry a local table of their own. The file loops ("NETSCAPE2.0", 0 =
// forever) and every frame has a graphic control extension with the delay. The records and the
// LZW coding (LzwEncoder) are ours, written through one large buffer.
//
// AddFrame quantises on the caller's thread and hands the frame's indices to a writer thread of
// the encoder's own, which codes and writes them while the caller quantises the next frame; the
// writer ends with Finish, Close or the encoder, before any of them returns. With a single core
// the caller codes the frame itself.
//
// Errors are thrown: std::system_error when the file cannot be created or written (by the call
// that finds the writer's failure), std::logic_error for a call out of order,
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
  // Codes every frame on the caller's thread, without the writer thread (from the next Start):
  // for measuring the encoder one thread against one.
  void SetOneThread(bool one) { oneThread_ = one; }

  // Starts `file`: written under a temporary name beside it and put in place by Finish, over an
  // earlier regular file of that name (a folder, a device or a link there is refused).
  void Start(const std::string& file);
  // Adds one frame; the first frame fixes the logical screen size, and later frames must have
  // the same size. The pixel rows are read from the last of the array (the picture's top) to
  // the first; alpha is ignored.
  void AddFrame(const GifFrame* frame);
  // Writes the trailer and closes the file.
  void Finish();

  bool started() const { return file_ != nullptr; }

 private:
  // One frame ready to be written: its indices (top row first) and its colour table.
  struct Frame {
    std::vector<uint8_t> indices;
    std::array<uint8_t, 3 * PaletteQuantiser::kColours> table{};
    bool first = false;
    int width = 0, height = 0, delay = 0, repeat = 0;
  };

  void Close();
  [[noreturn]] void Fail(const char* what);
  // Throws the writer's failure, if it had one, after closing.
  void RethrowWriterFailure();
  void Write(const void* bytes, size_t n);
  // Quantises and maps `frame` into making_.
  void Quantise(const GifFrame& frame);
  // The frame's records, colour table and image data (the code size, the LZW bytes in
  // sub-blocks of 255, the terminator); on the writer thread, or the caller's without one.
  void WriteFrame(Frame& f);
  void WriterLoop();
  // Waits until the writer has no frame; then takes its failure, if any.
  void WaitForWriter(std::unique_lock<std::mutex>& lock);
  void StopWriter();

  int delay_ = 0;
  int repeat_ = 0;
  int quality_ = 100;
  bool oneThread_ = false;
  std::string path_;
  engine::OutputFile out_;
  FILE* file_ = nullptr;  // out_'s stream while a file is being written
  bool firstFrame_ = true;
  int width_ = 0, height_ = 0;
  PaletteQuantiser quantiser_;
  Frame making_;              // the caller's
  std::vector<char> buffer_;  // the file's write buffer

  // The writer's: the file while it runs, the coder and its bytes.
  LzwEncoder lzw_;
  std::vector<uint8_t> coded_, framed_;
  // Under mu_: the frame handed over, the writer's end and its failure.
  std::mutex mu_;
  std::condition_variable cv_;
  Frame handed_;
  bool hasFrame_ = false, stopWriter_ = false;
  std::exception_ptr writerError_;
  std::thread writer_;
};

}  // namespace gif
