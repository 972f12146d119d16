// Reading a video file back into pictures: every frame of its first video stream, converted to
// opaque straight RGBA with row 0 at the bottom, and the stream's frame rate; and its sound
// stream back into samples. Checks what the encoder wrote; not a general player. Throws
// std::runtime_error when the file cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/color.h"

namespace pomelu::video {

struct DecodedVideo {
  int width = 0, height = 0;
  int fpsNum = 0, fpsDen = 1;          // the stream's frame rate
  std::vector<double> frameTimes;      // each frame's presentation time, seconds
  std::vector<std::vector<engine::Color32>> frames;
  std::string codec;                   // the codec's short name ("h264")
  std::string pixelFormat;             // the stream's pixel format ("yuv420p")
};

DecodedVideo ReadVideoFile(const std::string& path);

struct DecodedSound {
  bool present = false;  // false: the file has no sound stream (the rest stays empty)
  std::string codec;     // the codec's short name ("aac")
  int rate = 0, channels = 0;
  double startSeconds = 0;       // the first sample's presentation time
  std::vector<int16_t> samples;  // interleaved, `channels` a frame, the codec's priming trimmed
};

DecodedSound ReadSoundStream(const std::string& path);

}  // namespace pomelu::video
