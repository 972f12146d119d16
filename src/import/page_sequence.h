// The sources that become pages: an animated GIF, a video clip, a folder of numbered PNGs. Each
// is first looked over (what it is, how many pictures it holds, whether its header is sound and
// within bounds), then read one picture at a time, each fitted to the page and handed on before
// the next is read: whatever the source's length, only a picture or two are held. Plain code;
// any thread, one thread per scan or read.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/color.h"

namespace pomelu::importing {

enum class SequenceKind { kNone, kGif, kClip, kPngFolder };

struct SequenceScan {
  SequenceKind kind = SequenceKind::kNone;
  size_t pictures = 0;                       // how many the source holds
  std::vector<std::filesystem::path> files;  // a folder's PNGs, in their order
  std::string refusal;                       // the key of why not; empty when it may be read
};

// What `path` is, told by its content (a folder, a GIF's signature, else a clip the video
// libraries open), and how many pictures it holds: a GIF's images are counted without decoding,
// a clip's packets without decoding them. A source that is damaged in a way its header or its
// length shows, or past the size bounds, is refused; a source without pictures too.
SequenceScan ScanSequence(const std::filesystem::path& path);

// Reads the first `limit` pictures of a scanned source in their order, each fitted to the page
// (FitToPage), and hands each to `page`, which may keep or overwrite it; `page` returning false,
// or `cancel` (may be null) set, ends the reading early. The key of the refusal when a picture
// cannot be read (the pictures handed before it stay handed: the caller takes them back), empty
// otherwise.
std::string ReadSequence(const SequenceScan& scan, const std::filesystem::path& path, int pageW,
                         int pageH, size_t limit,
                         const std::function<bool(std::vector<engine::Color32>&)>& page,
                         const std::atomic<bool>* cancel);

}  // namespace pomelu::importing
