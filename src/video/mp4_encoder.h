// Writing an animation as an H.264 MP4: one video stream, pixel format yuv420p, one frame per
// picture at a constant frame rate. The file is written under a temporary name beside the target
// and renamed over it by Finish, so a failed export leaves neither half a file nor a lost earlier
// one; only a regular file is replaced (a folder, a device or a link there is refused). yuv420p
// needs an even width and height: an odd size loses its last column or top row.
//
// A sound, when given, goes in as an AAC stream (48 kHz stereo, 128 kbit/s) that starts with the
// first picture and ends with the last picture or with the sound, whichever comes first. Its
// packets are written as the pictures are, in step with them, so that a player keeps the two
// together. Without a sound nothing of this runs.
//
// Errors throw std::runtime_error with a message fit for the user. One thread at a time (the
// codec may use threads of its own inside AddFrame and Finish).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/color.h"

namespace pomelu::video {

class Mp4Encoder {
 public:
  Mp4Encoder();
  // Drops an unfinished file.
  ~Mp4Encoder();
  Mp4Encoder(const Mp4Encoder&) = delete;
  Mp4Encoder& operator=(const Mp4Encoder&) = delete;

  // The codec's threads from the next Start: 0 (the default) as many as the machine has; 1 for
  // measuring it one thread against one.
  void SetThreads(int threads) { threads_ = threads < 0 ? 0 : threads; }
  // The sound's samples: interleaved int16, kSoundChannels a frame at kSoundRate.
  static constexpr int kSoundRate = 48000, kSoundChannels = 2;
  // From the next Start, the sound to carry: `samples` (not copied: they must stay alive until
  // Finish or the encoder goes), with sample frame `startFrame` of them at the first picture. A
  // negative start is that much silence first; a start at or past the sound's end carries no
  // sound stream at all. An empty span (the default) is no sound.
  void SetSound(std::span<const int16_t> samples, int64_t startFrame = 0) {
    sound_ = samples.first(samples.size() / kSoundChannels * kSoundChannels);
    soundStart_ = startFrame;
  }
  // Opens `path` for pictures of width × height at fpsNum / fpsDen frames a second.
  void Start(const std::string& path, int width, int height, int fpsNum, int fpsDen);
  // One frame: width × height opaque straight-RGBA pixels, row 0 at the bottom.
  void AddFrame(const engine::Color32* pixels);
  // Flushes the codec, writes the index and puts the file in place.
  void Finish();

  // The encoded size (even).
  int width() const;
  int height() const;
  // Whether the file being written (or written) has a sound stream, and its length so far in
  // sample frames.
  bool hasSound() const;
  int64_t soundFrames() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  int threads_ = 0;
  std::span<const int16_t> sound_;
  int64_t soundStart_ = 0;
};

}  // namespace pomelu::video
