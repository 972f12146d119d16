// Reading a video clip one picture at a time, so that a clip of any length costs the memory of a
// few pictures: the first video stream of a file in one of the containers video clips come in
// (MP4 and MOV, Matroska and WebM, AVI, MPEG, Ogg, FLV, ASF), decoded in order and handed as
// opaque straight RGBA with row 0 at the bottom, scaled to the size the caller asks for.
//
// Only these containers are opened, and only from a local file: a playlist or an image pattern
// read from outside could otherwise make the libraries open other files than the one named.
//
// One thread at a time (any thread); the decoder runs on that thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"

namespace pomelu::video {

class ClipReader {
 public:
  enum class Fault {
    kNone,
    kNotAClip,  // no such file, not a clip, no video stream, no decoder for it, no frame rate
    kTooLarge,  // pictures of more pixels than allowed
    kDamaged,   // the file ends before its pictures do, or a picture cannot be decoded
  };

  ClipReader();
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // Opens `path` and its first video stream; pictures of more than `maxPixels` are refused
  // before any is decoded (and a stream whose size grows past it later ends with kTooLarge).
  Fault Open(const std::string& path, uint64_t maxPixels);
  // The size of the stream's pictures (after Open).
  int width() const;
  int height() const;

  // Counts the pictures by reading the stream's packets without decoding them, from where the
  // reader stands to the end (call it on a reader of its own: the packets are used up).
  // kDamaged when the file ends before what its index promises or a packet cannot be read.
  Fault CountPictures(size_t& count);

  // The next picture, scaled to `outW` × `outH` (each pixel the mean of those it covers when
  // smaller): false at the end of the stream (fault() is kNone) or at a fault.
  bool Next(int outW, int outH, std::vector<engine::Color32>& pixels);
  Fault fault() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pomelu::video
