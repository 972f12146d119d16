// The flood-fill kernel: recolours, in one shared picture, every pixel of exactly the old colour
// that is 4-connected through pixels of that colour to one of the four diagonal neighbours of
// the tapped pixel. Four workers, one per diagonal seed, share the picture; each pixel is claimed
// by one atomic compare-and-exchange (old colour -> new colour, on the 64-bit word that holds it
// and its neighbour), so exactly one worker takes it. A worker walks its pixels a scanline at a
// time: it claims a whole run of a row, then looks for runs in the rows above and below. After the
// claims, the workers put the new colour under the partly transparent edge pixels that touch the
// filled area, so that an antialiased outline meets the fill without a pale seam.
//
// Threads: Start() and the accessors run on the owner's thread; the four workers run between
// Start() and the moment Done() first reads true (each sets its flag last, with release order;
// Done() reads them with acquire order). The destructor joins the workers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/base/color.h"

namespace pomelu::fill {

class FloodFill {
 public:
  static constexpr int kWorkers = 4;
  // The seed offsets of workers 0..3 from the tapped pixel.
  static constexpr int kSeedDx[kWorkers] = {-1, +1, -1, +1};
  static constexpr int kSeedDy[kWorkers] = {-1, -1, +1, +1};

  FloodFill() = default;
  ~FloodFill() { Join(); }
  FloodFill(const FloodFill&) = delete;
  FloodFill& operator=(const FloodFill&) = delete;

  // Starts the four workers on `pixels` (width × height, bottom row first) at the tapped pixel
  // (gx, gy) and returns at once. False, and nothing started, while a fill runs or its picture
  // waits (Busy()), or when the picture does not have width × height pixels.
  bool Start(std::vector<engine::Color32> pixels, int width, int height, int gx, int gy,
             engine::Color32 newValue);
  // A fill was started and its picture has not been taken yet.
  bool Busy() const { return busy_; }
  // Every worker has finished (acquire): the picture may be read.
  bool Done() const;
  // Waits for the workers (tests and shutdown; the frame loop polls Done()).
  void Join();
  // The finished picture; the kernel is idle again afterwards. Only after Done().
  std::vector<engine::Color32> TakePicture();

  // The colour of the tapped pixel (valid after Start).
  engine::Color32 oldValue{};
  engine::Color32 newValue{};
  int gx = 0, gy = 0, width = 0, height = 0;

  // Runs a whole fill on the calling thread's workers and waits: for tests and benchmarks.
  static void Run(std::vector<engine::Color32>& pixels, int width, int height, int gx, int gy,
                  engine::Color32 newValue);

 private:
  void Worker(int k);
  // Worker k's claims from its seed; then it waits until every worker's claims are done.
  void Claims(int k);
  void WaitForClaims();
  bool ClaimPixel(size_t g);
  int ClaimRun(int y, int x, int dir, int end);
  // Worker k's edge pixels get the fill colour under them.
  void Underlay(int k);

  std::vector<engine::Color32> color32s;
  uint32_t old_ = 0, new_ = 0;
  bool busy_ = false;
  std::array<std::thread, kWorkers> threads_;
  std::array<std::atomic<bool>, kWorkers> tEnd_{};
  std::atomic<int> claimsDone_{0};
  // Per worker: the partly transparent pixels it found beside the area it claimed.
  std::array<std::vector<uint32_t>, kWorkers> underlay_;
};

// Straight-alpha "over": `top` drawn over `bottom`.
engine::Color32 Over(engine::Color32 top, engine::Color32 bottom);

}  // namespace pomelu::fill
