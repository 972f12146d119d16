// The decode pipeline of play and export: four worker threads read the stored pictures of the
// pages in page order (worker k inflates quarter k of every page, all four on the same page) and
// keep a queue of at most four finished pictures ahead of whoever takes them. Worker 0 waits for
// the other three on `countdown_`, moves the page into the queue and releases them to the next
// page with their auto-reset events. Pages wrap: after the last comes page 0 again.
//
// A page with a quarter that is missing or cannot be inflated comes out fully transparent.
//
// Threads: Start, Join and destruction on the owner's thread (the main thread or the command-line
// export); Stop, TryTake, Take and Recycle from any thread; the four workers on their own.
// `_locker` guards the queue, the buffer swap and the page counter's advance. Each worker is a
// background task; a full queue is a wait for whoever takes the pictures (`room_`), so that a
// headless run waits for the workers until the queue is full and then goes on.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/color.h"
#include "engine/platform/background_work.h"
#include "engine/platform/events.h"

namespace pomelu::playback {

using Picture = std::vector<engine::Color32>;

// Pictures are stored with the paper left transparent; an export shows a page as the editor
// does, on white paper: every pixel drawn over white, opaque.
void FlattenOnPaper(std::span<engine::Color32> pixels);

class DecodePipeline {
 public:
  static constexpr size_t kQueueMax = 4;
  static constexpr int kWorkers = 4;

  DecodePipeline() = default;
  // Stops and joins the workers.
  ~DecodePipeline();
  DecodePipeline(const DecodePipeline&) = delete;
  DecodePipeline& operator=(const DecodePipeline&) = delete;

  // Starts four new workers on the pictures `picNames` (page order) in `folder`, each picture
  // `pixsCnt` pixels, from page 0 with an empty queue. Workers of an earlier run are joined first.
  // Does nothing without pages or pixels. With `onPaper` every picture comes on white paper
  // (FlattenOnPaper), each worker flattening the quarter it read, and a damaged page comes white.
  void Start(std::filesystem::path folder, std::vector<std::string> picNames, int pixsCnt,
             bool onPaper = false);
  // The last Start's `onPaper`.
  bool onPaper() const { return onPaper_; }
  // Clears play_flag, wakes every worker so that each ends soon, and empties the queue.
  void Stop();
  // Waits for every worker of the last run to end and lets the pictures kept for reuse go.
  void Join();

  // The oldest finished picture, if there is one.
  bool TryTake(Picture& out);
  // Waits for the oldest finished picture; false when the pipeline stopped first or `timeout`
  // passed.
  bool Take(Picture& out, std::chrono::milliseconds timeout = std::chrono::hours(1));
  // Hands a picture's memory back for the next page, sparing an allocation.
  void Recycle(Picture&& picture);
  size_t QueueCount();

  bool play_flag() const { return play_flag_.load(); }
  // Workers of the last run that have not yet ended, as a frame's polling may see them (in a
  // headless run a worker that ended counts from the next frame on).
  int RunningWorkers() const;
  // The pages found so far with a missing or damaged quarter, each counted once.
  int damagedPages() const { return damaged_.load(); }

 private:
  void DeCompressColor(int k, const engine::BackgroundTask& task);
  // Worker 0's part after the page is whole: swap buffers, advance, queue the picture.
  bool FinishPage();

  std::atomic<bool> play_flag_{false};
  int started_ = 0;                               // workers of the last run (owner's)
  std::array<engine::DoneFlag, kWorkers> ended_;  // each set when its worker ends
  std::atomic<int> damaged_{0};
  std::filesystem::path folder_;
  std::vector<std::string> picNames_;
  size_t pixsCnt_ = 0;
  bool onPaper_ = false;

  std::mutex _locker;
  std::condition_variable space_;    // the queue has room, or the run stopped
  engine::BackgroundHandOver room_;  // given with every change space_ announces
  std::condition_variable picture_;  // a picture came, or the run stopped
  engine::CountdownEvent countdown_{3};
  engine::AutoResetEvent auto_reset_event1_, auto_reset_event2_, auto_reset_event3_;
  std::deque<Picture> color32Queue;  // under _locker
  std::vector<Picture> spare_;       // under _locker

  // Written by worker 0 only while workers 1 … 3 wait on their events.
  int playPageNum = 0;
  int idx_writeBuf = 0, idx_readBuf = 1;
  std::array<std::vector<uint8_t>, 2> deCompressTextureBytesList;
  std::array<bool, kWorkers> quarterFailed_{};
  std::vector<bool> damageLogged_;  // worker 0's

  std::vector<std::thread> threads_;
};

}  // namespace pomelu::playback
