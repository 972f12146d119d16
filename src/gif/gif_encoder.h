// GifEncoder: writes an animated GIF89a file frame by frame. Every frame is quantised to 256
// colours by NeuQuant; the first frame's palette is the global colour table and later frames
// carry a local table of their own. The file loops ("NETSCAPE2.0", 0 = forever) and every frame
// has a graphic control extension with the delay. LZW coding is giflib's.
//
// Errors are thrown: std::system_error when the file cannot be created or written,
// std::logic_error for a call out of order, std::invalid_argument for a missing or malformed
// frame. One encoder belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/output_file.h"
#include "gif/gif_frame.h"

struct GifFileType;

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
  // The quantiser's sampling interval, 1 (every pixel) … 100 and more (coarsest, fastest).
  void SetQuality(int quality) { quality_ = quality < 1 ? 1 : quality; }
  int delayHundredths() const { return delay_; }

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
  void Close();
  void Fail(const char* what);
  // Quantises and maps `frame` into indices_ (top row first) and palette_.
  void Quantise(const GifFrame& frame);

  int delay_ = 0;
  int repeat_ = 0;
  int quality_ = 100;
  std::string path_;
  engine::OutputFile out_;
  FILE* file_ = nullptr;  // out_'s stream while a file is being written
  GifFileType* gif_ = nullptr;
  bool firstFrame_ = true;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> indices_;
  std::vector<uint8_t> palette_;  // 256 × RGB
  // Exact colour → palette entry of the frame being mapped (open addressing).
  std::vector<uint32_t> cacheKeys_;
  std::vector<uint8_t> cacheValues_;
  std::vector<char> buffer_;  // the file's write buffer
};

}  // namespace gif
