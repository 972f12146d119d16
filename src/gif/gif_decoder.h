// GifDecoder: reads a GIF file into a GifImage, one frame of the whole screen per image in the
// file: logical screen, global and local colour tables, graphic control (disposal, transparency,
// delay), comment, plain-text and application extensions, interlaced images. A file that ends
// early keeps the frames completed before the end.
//
// Everything it costs is bounded by what it gives: the file is read in pieces, an image's indices
// a row at a time; frames asked to fit a small size are composed on a canvas of that size, so an
// image costs work in proportion to its own rectangle and the frame it adds, never to the whole
// screen. An image larger than the logical screen, or one past the budgets below, ends the
// decoding with the frames completed before it. Plain code; one decoder per thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <vector>

#include "gif/byte_reader.h"
#include "gif/gif_frame.h"

namespace gif {

enum class DisposalMethod {
  Unspecified = 0,
  NotDispose = 1,
  RestoreToBackground = 2,
  RestoreToPrevious = 3
};

struct GifLogicalScreenDescriptor {
  int16_t Width = 0, Height = 0;
  uint8_t Background = 0;
  bool GlobalColorTableFlag = false;
  int32_t GlobalColorTableSize = 0;  // entries
};

struct GifImageDescriptor {
  int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool LocalColorTableFlag = false;
  int32_t LocalColorTableSize = 0;  // entries
  bool InterlaceFlag = false;
};

struct GifGraphicsControlExtension {
  gif::DisposalMethod DisposalMethod = gif::DisposalMethod::Unspecified;
  bool TransparencyFlag = false;
  uint8_t TransparencyIndex = 0;
  int32_t DelayTime = 0;  // hundredths of a second
};

class GifDecoder {
 public:
  static constexpr uint8_t ExtensionIntroducer = 0x21;
  static constexpr uint8_t Terminator = 0x00;
  static constexpr uint8_t ImageLabel = 0x2C;
  static constexpr uint8_t ImageDescriptorLabel = 0x2C;
  static constexpr uint8_t EndIntroducer = 0x3B;
  static constexpr uint8_t ApplicationExtensionLabel = 0xFF;
  static constexpr uint8_t CommentLabel = 0xFE;
  static constexpr uint8_t PlainTextLabel = 0x01;
  static constexpr uint8_t GraphicControlLabel = 0xF9;

  // A canvas (the logical screen, or the size asked for below) larger than this many pixels is
  // refused and nothing is decoded: a hostile header must not exhaust memory.
  static constexpr uint64_t kMaxCanvasPixels = uint64_t{1} << 26;
  // What a kept frame costs beside its pixels (the frame and its allocation), so that a file of
  // countless tiny frames is bounded too.
  static constexpr uint64_t kFrameOverheadBytes = 64;
  // Decoding stops before the frames would hold more than this many bytes (pixels and overhead).
  uint64_t maxFrameBytes = uint64_t{1} << 30;
  // The last decode stopped at the frames' or the work's budget, with the frames before it.
  bool budgetReached() const { return budgetReached_; }
  // The work of one file in pixels touched (decoded, drawn, saved and restored for a disposal,
  // copied into a frame): past it decoding stops with the frames it has, so a small hostile file
  // cannot take minutes of CPU.
  uint64_t maxWorkPixels = uint64_t{1} << 31;
  // DecodeFile stops reading after this many bytes, as if the file ended there.
  uint64_t maxFileBytes = uint64_t{1} << 30;
  // When set (above 0), every frame is shrunk by a whole factor until it fits in this size, each
  // pixel the mean of those it covers; the screen is then composed at that size too. For a GIF
  // that is only shown small. Where an image covers part of a shrunk pixel, the part it leaves
  // is taken as the pixel's mean (exact for whole-screen frames, close for the rest).
  int fitWidth = 0, fitHeight = 0;
  // Set from another thread to end the decoding soon (the frames so far stay).
  const std::atomic<bool>* cancel = nullptr;
  // When set, each frame is handed to it as soon as it is complete instead of being kept in the
  // image (the frames' budget then counts nothing held), so that a reader that takes the frames
  // one at a time holds one frame whatever the file's length; returning false ends the decoding
  // after that frame.
  std::function<bool(GifFrame&)> onFrame;
  // When set, images are only counted (imagesCounted()) and their data passed over undecoded:
  // how many frames a file holds, at the cost of reading it, for any length of file.
  bool countOnly = false;
  size_t imagesCounted() const { return counted_; }
  // The last decoding reached the file's trailer: the file was whole up to its end.
  bool trailerSeen() const { return trailerSeen_; }

  // Decodes all of `stream` into `image`.
  void DecodeImage(std::span<const uint8_t> stream, GifImage& image);
  // Decodes what `source` gives, read in pieces, into `image`.
  void DecodeImage(ByteReader& stream, GifImage& image);
  // Decodes the file at `path`, read in pieces (only a regular file; a named pipe is never
  // waited on). An error when it cannot be opened; a read error ends the data there.
  std::error_code DecodeFile(const std::filesystem::path& path, GifImage& image);

  // The pixels touched by the last decoding (what maxWorkPixels bounds).
  uint64_t workPixels() const { return work_; }

 private:
  bool ReadImage();
  // Draws an image's rows from the LZW data; false when the data is cut off or broken.
  bool DrawImage(const GifImageDescriptor& d, const uint8_t* table, int tableSize, int dataSize);
  void AddFrameFromCanvas();

  GifImage* _image = nullptr;
  ByteReader* _stream = nullptr;
  GifLogicalScreenDescriptor _logicalScreenDescriptor;
  std::vector<uint8_t> _globalColorTable;
  // The canvas: canvasW_ × canvasH_ × RGBA, first row at the top. Without a size to fit it is
  // the logical screen; with one, each pixel stands for a block of blockW_ × blockH_ pixels of
  // the screen (the columns and rows past the last whole block are not shown).
  std::vector<uint8_t> _currentFrame;
  int canvasW_ = 0, canvasH_ = 0, blockW_ = 1, blockH_ = 1;
  bool hasGraphicsControl_ = false;
  GifGraphicsControlExtension _graphicsControl;
  uint64_t frameBytes_ = 0;
  bool budgetReached_ = false;
  bool trailerSeen_ = false;
  bool stopped_ = false;  // onFrame asked to end
  size_t counted_ = 0;
  uint64_t work_ = 0;
};

}  // namespace gif
