// The flood-fill kernel: recolours, in one shared picture, every pixel of exactly the old colour
// that is 4-connected through pixels of that colour to one of the four diagonal neighbours of
// the tapped pixel. Four workers, one per diagonal seed, share the picture and a claim bitmap of
// one bit per pixel; a pixel belongs to the area once its bit is set, and it is claimed by one
// atomic fetch_or on the bitmap word that holds it, so exactly one worker takes it (the one whose
// fetch_or newly set the bit). A worker walks its pixels a scanline at a time: it claims a whole
// run of a row with one fetch_or per word of 64 pixels, then looks for unclaimed pixels of the old
// colour in the rows above and below the pixels it won.
//
// A fill goes in two steps, with every worker at the same step. First the workers claim the
// area from their seeds; the walk compares bits, not pixels: before it reads a block of rows, the
// block is marked (which pixels have the old colour, in a second bitmap, and no claims yet) by
// the first worker that needs it, and a worker whose walk has ended marks the blocks nearest the
// tap ahead of the walks still going. Rows no walk reaches need no marks. Then each worker
// recolours the claimed pixels of the blocks it marked, nearest the tap first, while they are
// still in its cache, and puts the new colour under the partly transparent edge pixels that
// touch the area, so that an antialiased outline meets the fill without a pale seam. While the
// workers claim, the picture is only read; afterwards each row is written by the one worker that
// marked it, so no pixel is read and written at once.
//
// A fill may also start from the layer as its camera drew it (premultiplied, top row first, the
// bucket's read-back): the picture is then read back block by block by the workers (the read-back
// passes of read_back.h, to the same pixels), the blocks no walk reached after the walks. With
// makeDrawingForm the workers also give the finished picture premultiplied, as a surface that a
// texture can adopt, each a quarter of the rows once every row is recoloured: the frame that
// shows the fill converts nothing. The bucket hands over the layer's drawn picture itself
// (StartFromSurface): the workers read it back and then write the finished picture into it, so
// the tap's frame copies nothing and a fill takes no picture memory beyond its element's.
// With makeOverLayer the workers also give the layer as it looks with the finished picture drawn
// over it, and where that differs from the layer: the frame that shows the fill can take it as
// the layer's kept picture instead of painting a screen-sized picture over the whole layer.
//
// Threads: Start() and the accessors run on the owner's thread; the four workers run between
// Start() and the moment Done() first reads true (each sets its flag last, with release order;
// Done() reads them with acquire order). Each worker is a background task of its own, so that a
// headless run waits for it before the next frame. The destructor joins the workers.
#pragma once

#include <cairo.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/platform/background_work.h"

namespace pomelu::fill {

class FloodFill {
 public:
  static constexpr int kWorkers = 4;
  // The seed offsets of workers 0..3 from the tapped pixel.
  static constexpr int kSeedDx[kWorkers] = {-1, +1, -1, +1};
  static constexpr int kSeedDy[kWorkers] = {-1, -1, +1, +1};

  FloodFill() = default;
  ~FloodFill() {
    Join();
    if (drawing_) cairo_surface_destroy(drawing_);
    if (overLayer_) cairo_surface_destroy(overLayer_);
    if (view_) cairo_surface_destroy(view_);
  }
  FloodFill(const FloodFill&) = delete;
  FloodFill& operator=(const FloodFill&) = delete;

  // Starts the four workers on `pixels` (width × height, bottom row first) at the tapped pixel
  // (gx, gy) and returns at once. False, and nothing started, while a fill runs or its picture
  // waits (Busy()), or when the picture does not have width × height pixels.
  bool Start(std::vector<engine::Color32> pixels, int width, int height, int gx, int gy,
             engine::Color32 newValue);
  // The same from a premultiplied ARGB32 picture, rows top first `stride` bytes apart (copied
  // here; the workers read it back).
  bool StartFromArgb(const uint8_t* argb, int stride, int width, int height, int gx, int gy,
                     engine::Color32 newValue);
  // The same from a premultiplied ARGB32 surface of width × height that nothing else draws into
  // (the kernel takes the caller's reference, also when it returns false): the workers read it
  // back without a copy and then write the drawing form into it (makeDrawingForm is set), so
  // that the tap's frame copies nothing and the finished picture needs no memory of its own.
  bool StartFromSurface(cairo_surface_t* picture, int width, int height, int gx, int gy,
                        engine::Color32 newValue);
  // A fill was started and its picture has not been taken yet.
  bool Busy() const { return busy_; }
  // Every worker has finished (acquire): the picture may be read.
  bool Done() const;
  // Done() as a frame's polling may see it: in a headless run only from the frame after the one
  // that started the fill, however fast the workers were (see DoneFlag::Seen).
  bool DoneSeen() const;
  // Waits for the workers (tests and shutdown; the frame loop polls Done()).
  void Join();
  // The finished picture; the kernel is idle again afterwards. Only after Done().
  std::vector<engine::Color32> TakePicture();
  // The finished picture in the drawing form (one reference, the caller's), made when
  // makeDrawingForm was set at Start; the kernel is idle again afterwards. Only after Done().
  cairo_surface_t* TakeDrawingForm();
  // Set before Start: the workers make the drawing form too.
  bool makeDrawingForm = false;
  // Set before StartFromSurface or StartFromArgb (with the drawing form): the workers also make
  // the layer as it looks with the finished picture drawn over it, the same bytes as painting
  // the drawing form over the picture read back (cairo's "over" on premultiplied pixels), and
  // the rectangle where that differs from the picture read back. The renderer can show it as
  // the layer's kept picture instead of drawing a screen-sized picture over the layer in the
  // frame, and redraw only that rectangle.
  bool makeOverLayer = false;
  // The layer with the finished picture over it (one reference, the caller's; null when
  // makeOverLayer was not set or the fill did not start from a drawn layer), and in `*changed`
  // (device pixels, top row first; empty when nothing changed) where it differs from the
  // picture read back. Only after Done(), before TakeDrawingForm().
  cairo_surface_t* TakeOverLayer(engine::IRect* changed);
  // Set before StartFromSurface or StartFromArgb, with makeOverLayer: another view of the layer
  // (the canvas zoomed in or moved) as it shows the layer now, `picture` (a copy only the kernel
  // touches; the kernel takes the caller's reference), and `formToView`, the transform from the
  // finished picture's pixels to the view's device pixels. The workers then also paint the
  // finished picture over it as the renderer paints the fill's element there (PaintOverView),
  // so that the view can keep it as its picture of the layer too. Dropped at the next Start
  // when it was not taken.
  void SetView(cairo_surface_t* picture, const engine::Affine2& formToView);
  // The view with the finished picture over it (one reference, the caller's; null without
  // SetView) and in `*changed` where it differs from the view as it was. Only after Done(),
  // before TakeDrawingForm().
  cairo_surface_t* TakeViewOver(engine::IRect* changed);

  // The colour of the tapped pixel (valid after Start).
  engine::Color32 oldValue{};
  engine::Color32 newValue{};
  int gx = 0, gy = 0, width = 0, height = 0;

  // Runs a whole fill on the calling thread's workers and waits: for tests and benchmarks.
  static void Run(std::vector<engine::Color32>& pixels, int width, int height, int gx, int gy,
                  engine::Color32 newValue);
  // The same fill with every worker's steps run on the calling thread, one after the other: the
  // kernel's cost on one core (benchmarks), and the same picture.
  static void RunOnOneThread(std::vector<engine::Color32>& pixels, int width, int height, int gx,
                             int gy, engine::Color32 newValue);

 private:
  void Worker(int k);
  // The steps (see above); each ends with a wait until every worker is done with it.
  void Claims(int k);
  void Recolour(int k);
  // Rows are marked and recoloured in blocks of kBlockRows rows.
  static constexpr int kBlockRows = 16;
  // The m-th block of rows counted outward from the tap's, alternately above and below.
  int NearBlock(int m) const;
  template <typename RowStep>
  void ForEachOwnBlock(int k, RowStep step);
  // Counts a worker's arrival at a step's end; WaitFor waits until all have arrived there.
  static void Arrive(std::atomic<int>& step);
  static void WaitFor(const std::atomic<int>& step);

  // Start's work with the workers' steps run on the caller from worker `started` on.
  void RunRemainingHere(int started);
  bool Launch();
  bool oneThread_ = false;
  // Reading back from the copy of the drawn layer: the blocks a walk needs as they are marked,
  // the rest after the walks (ReadBackRest, blocks handed out by readNext_).
  bool fromArgb_ = false;
  std::vector<uint8_t> argbCopy_;  // StartFromArgb's copy, kept from fill to fill
  const uint8_t* argb_ = nullptr;  // the picture read back: the copy or the adopted surface
  int argbStride_ = 0;
  // Takes over what the workers read back and what the drawing form is written into.
  bool LaunchFromArgb(int w, int h, int x, int y, engine::Color32 value);
  std::atomic<int> readNext_{0};
  void ReadBackBlock(int b);
  void ReadBackRest();
  // The drawing form: worker k premultiplies its quarter of the rows once all are recoloured.
  // An adopted surface is both the picture read back and the drawing form (its rows are
  // written only once every block has been read back).
  cairo_surface_t* drawing_ = nullptr;
  std::atomic<int> recoloured_{0};
  void MakeDrawingRows(int k);
  // The layer with the drawing form over it (makeOverLayer), and per worker the part of it that
  // differs from the picture read back, in its quarter of the rows.
  cairo_surface_t* overLayer_ = nullptr;
  bool wantOverLayer_ = false;
  // Worker 0 takes the memory of the picture read back and of the layer with the fill over it
  // beside the frames, before any worker starts (prepared_): not in the frame of the tap.
  std::atomic<int> prepared_{0};
  void PrepareOutputs();
  // The other view (SetView): painted once every drawing-form row is written (formWritten_).
  cairo_surface_t* view_ = nullptr;
  engine::Affine2 formToView_;
  std::array<engine::IRect, kWorkers> viewChanged_{};
  std::atomic<int> formWritten_{0};
  void PaintViewRows(int k);
  std::array<engine::IRect, kWorkers> overChanged_{};

  std::vector<engine::Color32> color32s;
  uint32_t old_ = 0, new_ = 0;
  bool busy_ = false;
  std::array<std::thread, kWorkers> threads_;
  std::array<engine::DoneFlag, kWorkers> tEnd_{};
  // claimsDone_ counts the walks that have ended (marking ahead stops when all have),
  // markedDone_ the workers that have also stopped marking: the end of the first step.
  std::atomic<int> claimsDone_{0}, markedDone_{0};
  std::atomic<int> markNext_{0};     // the next block, counted from the tap's, to mark ahead
  std::vector<uint8_t> blockOwner_;  // the worker that marked each block of rows
  // Per block of rows: kUnmarked, kMarking (a worker marks it now), kMarked (through atomic_ref
  // while the workers walk; read plainly in the second step).
  static constexpr uint8_t kUnmarked = 0, kMarking = 1, kMarked = 2;
  std::vector<uint8_t> blockState_;
  void MarkBlock(int b, int k);
  bool TakeBlock(int b);
  // Row y's block is marked (by worker k, when no one else has begun it).
  void EnsureMarked(int y, int k);
  void MarkAhead(int k);
  // One bit per pixel, rows of wordsPerRow_ 64-bit words (bit x % 64 of word x / 64; the bits
  // beyond the width stay clear), kept from fill to fill and valid only in marked blocks.
  // oldBits_: the pixel has the old colour; written when its block is marked, only read
  // afterwards. claims_: the pixel is claimed; cleared when its block is marked, then touched
  // only through atomic_ref.
  int wordsPerRow_ = 0;
  size_t bitmapWords_ = 0;
  std::unique_ptr<uint64_t[]> oldBits_, claims_;
};

// Rows y0 … y1 - 1 (bottom-up) of a finished picture `pixels` (straight, width × height) in the
// drawing form, premultiplied into the surface `drawing` (top row first), and, with `over` (a
// surface of the same size), the layer `under` (premultiplied, `underStride` bytes a row; may be
// the drawing surface's own memory, then read before it is written) with the drawing form over
// it, the same bytes as cairo's "over" paint. Returns where the layer with the form over it
// differs from `under` in those rows (device pixels, top row first; empty without `over`).
engine::IRect WriteDrawingRows(const engine::Color32* pixels, int width, int height, int y0, int y1,
                               cairo_surface_t* drawing, const uint8_t* under, int underStride,
                               cairo_surface_t* over);

// Rows y0 … y1 - 1 (top row first) of `view`, a premultiplied picture of a view of the layer,
// with `form` (the finished picture in the drawing form, `formWidth` × `formHeight`) painted over
// them for the transform `formToView` from its pixels to the view's, as the renderer paints the
// fill's element there (SpriteRenderer::PaintPicture, point filtering), through cairo objects of
// its own over the view's memory. Returns where those rows changed. The renderer paints the
// element over the whole view, and cairo samples a scaled picture from where a paint starts: only
// the whole view (0 … its height) gives the renderer's pixels at every scale.
engine::IRect PaintOverView(cairo_surface_t* view, cairo_surface_t* form, int formWidth,
                            int formHeight, const engine::Affine2& formToView, int y0, int y1);

// Straight-alpha "over": `top` drawn over `bottom`.
engine::Color32 Over(engine::Color32 top, engine::Color32 bottom);

}  // namespace pomelu::fill
