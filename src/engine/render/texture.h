// Pictures in memory. A Texture holds its picture in one of two forms: straight RGBA pixels,
// row 0 at the bottom (the form pictures are written and read in), or the premultiplied cairo
// copy it is drawn from. Drawing it turns it into the drawing form, reading or writing its pixels
// turns it back, so that a picture on screen is held once. The two forms convert into each other
// without loss for every picture cairo drew (premultiplying undoes un-premultiplying exactly). A
// RenderTarget is what a camera draws into: a premultiplied cairo surface (a render cache) with
// the area changed since its viewers last looked. Main thread only, except the pixel memory,
// which workers may fill while the main thread waits.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/dirty_region.h"

namespace engine {

enum class FilterMode { Point, Bilinear };

class Texture {
 public:
  Texture(int width, int height);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  FilterMode filterMode = FilterMode::Point;

  // Bottom row first; allocated on first use (or turned back from the drawing form) and freed
  // by ReleasePixels().
  std::vector<Color32>& pixels();
  const std::vector<Color32>& pixels() const;
  bool hasPixels() const { return !pixels_.empty() || cairo_; }
  void SetPixels(const std::vector<Color32>& p);
  // Filling the picture in place, as a load does: BeginRawFill() gives the memory of the drawing
  // form, all zero, to be filled with straight pixels bottom row first (4 bytes a pixel, rows
  // back to back) on any threads; FinishRawFill() then turns them into the drawing form where
  // they are and publishes the picture. No second picture-sized buffer is taken.
  // `fresh`: the memory is mapped anew instead of taken from the kept pictures' memory, for a
  // fill beside the frames that must leave that memory to them.
  uint8_t* BeginRawFill(bool fresh = false);
  void FinishRawFill();
  // FinishRawFill in two parts, for a load that runs beside the frames: the turn into the
  // drawing form, on the thread that filled the memory (it touches nothing but that memory), then
  // on the main thread what tells the picture's users it changed.
  void ConvertRawFill();
  void FinishConvertedRawFill();
  // A copy of a premultiplied ARGB32 picture of the texture's size (rows top first, `stride`
  // bytes apart) becomes its drawing form, published at once.
  void SetDrawingPixels(const uint8_t* argb, int stride);
  // The same without a copy: `picture` (referenced) becomes the drawing form, for a picture that
  // nothing draws into any more.
  void AdoptDrawingSurface(cairo_surface_t* picture);
  void Fill(Color32 c);
  // Publishes pixel changes to the renderers.
  void Apply();
  // Frees the pixel memory and the drawing copy; the texture then reads as transparent.
  void ReleasePixels();
  uint64_t version() const { return version_; }

  // The premultiplied top-first form for cairo; null when the texture holds no pixels.
  cairo_surface_t* CairoSurface();

 private:
  // Makes the straight form from the drawing form and lets the drawing form go.
  void ToStraight() const;

  int width_, height_;
  mutable std::vector<Color32> pixels_;
  uint64_t version_ = 1;
  mutable cairo_surface_t* cairo_ = nullptr;
};

// A premultiplied ARGB32 picture for drawing into. cairo takes a faster way for the first drawing
// into a surface it knows to be clear, which rounds antialiased edges a little differently; the
// surface is made known not clear at once, so that the same drawing always gives the same pixels,
// whatever the surface went through before.
cairo_surface_t* NewSurface(int width, int height);
// The same, with its memory mapped from the system on its own and given back when the surface
// goes: for pictures that come and go with the pages, which the heap would keep resident.
// With `populate`, the memory is taken at once rather than page by page as it is first written.
cairo_surface_t* NewMappedSurface(int width, int height, bool populate = false);
// The same, always mapped fresh, never from the kept memory (surface_pool::TakeFresh).
cairo_surface_t* NewFreshMappedSurface(int width, int height);

class RenderTarget {
 public:
  RenderTarget(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The picture the target shows: its own, or the one it shows instead of drawing.
  cairo_surface_t* surface() const;
  // Shows `picture` (premultiplied, the target's size; referenced, not copied) as what the
  // camera drew, when drawing would only copy it: the target's own memory goes meanwhile.
  void ShowInstead(cairo_surface_t* picture);
  bool showsOther() const { return shown_ != nullptr; }
  // Every pixel it shows is clear: nothing was drawn into its own picture, and it shows no other.
  bool showsNothing() const { return !shown_ && blank; }
  // Back to a picture of its own, to be drawn into from now on (new memory, blank) when it showed
  // another; nothing otherwise.
  void DrawOwn();
  // The same, with its own memory taken now, as it is about to be drawn into.
  void PrepareToDraw();
  // All clear: neither another picture nor memory of its own.
  void ShowNothing();
  // Hands its own picture, as last drawn and flushed, to the caller (one reference, the
  // caller's) and starts blank without memory: a reader that needs the picture for a while (the
  // bucket's workers) takes it instead of a copy. Null while it shows another picture.
  cairo_surface_t* TakeOwnPicture();
  // The premultiplied ARGB32 pixels (native-endian words, top row first) with every drawing
  // flushed into them, and the byte length of a row: for reading a whole picture without cairo.
  // Taken on the main thread; the memory may then be read on any thread until the target is
  // drawn into again.
  const uint8_t* FlushedArgb() const;
  int stride() const { return cairo_image_surface_get_stride(surface()); }
  FilterMode filterMode = FilterMode::Point;

  // Straight pixels, bottom row first, of the rectangle (x, y, w, h) in bottom-left coordinates.
  std::vector<Color32> ReadPixels(int x, int y, int w, int h) const;
  std::vector<Color32> ReadPixels() const { return ReadPixels(0, 0, width_, height_); }
  Color32 GetPixel(int x, int y) const;  // bottom-left coordinates

  // Where the picture should be shown now, in its own device pixels: identity, or the move and
  // scale from the view it was drawn for to the camera's present view (while a pinch runs).
  Affine2 displayTransform;
  bool displayTransformed = false;

  // Device areas changed since the viewers (the screen compositor) last took them.
  DirtyRegion& damage() { return damage_; }
  uint64_t version() const { return version_; }
  void Touch() { ++version_; }
  // Nothing was drawn into it yet: every pixel is still zero. A camera that keeps finished
  // elements then leaves its clearing out, so that a picture nothing is drawn on (an unused
  // layer) never takes its memory.
  bool blank = true;

 private:
  int width_, height_;
  mutable cairo_surface_t* surface_ = nullptr;  // made when first needed
  cairo_surface_t* shown_ = nullptr;
  DirtyRegion damage_;
  uint64_t version_ = 1;
};

}  // namespace engine
