// GifDecoder: reads a GIF file's bytes into a GifImage, one full-canvas frame per image in the
// file: logical screen, global and local colour tables, graphic control (disposal, transparency,
// delay), comment, plain-text and application extensions, interlaced images. A file that ends
// early keeps the frames completed before the end. An image larger than the logical screen, or
// past the budgets below, ends the decoding with the frames completed before it. Plain code; one
// decoder per thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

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

  // A logical screen larger than this many pixels is refused (nothing is decoded), and decoding
  // stops once the frames hold this many bytes: a hostile header must not exhaust memory.
  static constexpr uint64_t kMaxCanvasPixels = uint64_t{1} << 26;
  uint64_t maxFrameBytes = uint64_t{1} << 30;
  // The work of one file in pixels touched (decoded, drawn, copied for a disposal, shrunk into a
  // frame): past it decoding stops with the frames it has, so a small hostile file (thousands of
  // tiny frames on a huge screen) cannot take minutes of CPU.
  uint64_t maxWorkPixels = uint64_t{1} << 31;
  // When set (above 0), each frame is shrunk by a whole factor until it fits in this size
  // (averaging the pixels it covers), for a GIF that is only shown small.
  int fitWidth = 0, fitHeight = 0;
  // Set from another thread to end the decoding after the current frame.
  const std::atomic<bool>* cancel = nullptr;

  // Decodes all of `stream` into `image`.
  void DecodeImage(std::span<const uint8_t> stream, GifImage& image);

 private:
  bool ReadImage();
  void DrawFrame(const GifImageDescriptor& d, std::span<const uint8_t> table, int tableSize,
                 const std::vector<uint8_t>& indices);
  GifFrame MakeFrame() const;
  bool Skip(size_t n);
  bool SkipSubBlocks();
  int Byte();
  int Int16();

  GifImage* _image = nullptr;
  std::span<const uint8_t> _stream;
  size_t pos_ = 0;
  GifLogicalScreenDescriptor _logicalScreenDescriptor;
  std::vector<uint8_t> _globalColorTable;
  std::vector<uint8_t> _currentFrame;  // logical width × height × RGBA, first row at the top
  bool hasGraphicsControl_ = false;
  GifGraphicsControlExtension _graphicsControl;
  uint64_t frameBytes_ = 0;
  uint64_t work_ = 0;
  bool full_ = false;  // a budget is spent: no further frame
};

}  // namespace gif
