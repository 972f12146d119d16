// The decode pipeline; see decode_pipeline.h.
#include "playback/decode_pipeline.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/platform/log.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"

namespace pomelu::playback {

void FlattenOnPaper(std::span<engine::Color32> pixels) {
  for (engine::Color32& c : pixels) {
    if (c.a == 255) continue;
    const unsigned a = c.a, paper = 255 * (255 - a);
    c = {uint8_t((c.r * a + paper + 127) / 255), uint8_t((c.g * a + paper + 127) / 255),
         uint8_t((c.b * a + paper + 127) / 255), 255};
  }
}

DecodePipeline::~DecodePipeline() {
  Stop();
  Join();
}

void DecodePipeline::Start(std::filesystem::path folder, std::vector<std::string> picNames,
                           int pixsCnt, bool onPaper) {
  Stop();
  Join();
  onPaper_ = onPaper;
  if (picNames.empty() || pixsCnt <= 0) return;
  folder_ = std::move(folder);
  picNames_ = std::move(picNames);
  pixsCnt_ = size_t(pixsCnt);
  damageLogged_.assign(picNames_.size(), false);
  for (auto& b : deCompressTextureBytesList) b.assign(4 * pixsCnt_, 0);
  {
    std::lock_guard lock(_locker);
    color32Queue.clear();
  }
  playPageNum = 0;
  idx_writeBuf = 0;
  idx_readBuf = 1;
  damaged_ = 0;
  countdown_.Reset(3);
  auto_reset_event1_.Reset();
  auto_reset_event2_.Reset();
  auto_reset_event3_.Reset();
  play_flag_ = true;
  for (auto& f : ended_) f.Clear();
  started_ = kWorkers;
  for (int k = 0; k < kWorkers; ++k)
    threads_.emplace_back(
        [this, k,
         task = engine::BackgroundTask("play decode worker " + std::to_string(k))]() mutable {
          DeCompressColor(k, task);
          ended_[size_t(k)].Set();
          task.Finish();
        });
}

int DecodePipeline::RunningWorkers() const {
  int n = 0;
  for (int k = 0; k < started_; ++k) n += !ended_[size_t(k)].Seen();
  return n;
}

void DecodePipeline::Stop() {
  {
    std::lock_guard lock(_locker);
    play_flag_ = false;
    color32Queue.clear();
  }
  auto_reset_event1_.Set();
  auto_reset_event2_.Set();
  auto_reset_event3_.Set();
  room_.Give();
  space_.notify_all();
  picture_.notify_all();
}

void DecodePipeline::Join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  started_ = 0;
  // The pictures kept for reuse between the workers and the screen are a play's or an export's
  // alone: after it they would hold a few screens' worth of memory that nothing needs.
  std::lock_guard lock(_locker);
  std::vector<Picture>().swap(spare_);
}

bool DecodePipeline::TryTake(Picture& out) {
  {
    std::lock_guard lock(_locker);
    if (color32Queue.empty()) return false;
    out = std::move(color32Queue.front());
    color32Queue.pop_front();
  }
  room_.Give();
  space_.notify_all();
  return true;
}

bool DecodePipeline::Take(Picture& out, std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(_locker);
    if (!picture_.wait_for(lock, timeout, [this] { return !color32Queue.empty() || !play_flag_; }))
      return false;
    if (color32Queue.empty()) return false;
    out = std::move(color32Queue.front());
    color32Queue.pop_front();
  }
  room_.Give();
  space_.notify_all();
  return true;
}

void DecodePipeline::Recycle(Picture&& picture) {
  if (picture.size() != pixsCnt_) return;
  std::lock_guard lock(_locker);
  if (spare_.size() < kQueueMax) spare_.push_back(std::move(picture));
}

size_t DecodePipeline::QueueCount() {
  std::lock_guard lock(_locker);
  return color32Queue.size();
}

void DecodePipeline::DeCompressColor(int k, const engine::BackgroundTask& task) {
  engine::AutoResetEvent* events[] = {nullptr, &auto_reset_event1_, &auto_reset_event2_,
                                      &auto_reset_event3_};
  // A name that is not plain never becomes a path: that page reads as damaged.
  const bool folderOk = IsPlainFileName(folder_.filename().string());
  while (play_flag_) {
    {
      // Only worker 0 adds to the queue, and only after all four found room; waiting here
      // instead of testing again keeps the workers off the processor while the queue is full.
      // The queue empties only as pictures are taken: meanwhile a headless run goes on.
      std::unique_lock lock(_locker);
      room_.Wait(task, space_, lock,
                 [this] { return color32Queue.size() < kQueueMax || !play_flag_; });
    }
    if (!play_flag_) break;
    const std::string& name = picNames_[size_t(playPageNum)];
    std::span<uint8_t> buffer(deCompressTextureBytesList[size_t(idx_writeBuf)]);
    InflateResult result = InflateResult::kCorrupt;
    std::error_code ec = std::make_error_code(std::errc::invalid_argument);
    if (folderOk && IsPlainFileName(name)) ec = ReadQuarterFile(folder_, name, buffer, k, &result);
    quarterFailed_[size_t(k)] = ec || result != InflateResult::kExact;
    if (onPaper_) {
      // Each worker its own quarter, while it is still in its cache.
      const std::span<uint8_t> q = QuarterOf(buffer, k);
      FlattenOnPaper({reinterpret_cast<engine::Color32*>(q.data()), q.size() / 4});
    }
    if (k != 0) {
      {
        std::lock_guard lock(_locker);
        if (countdown_.CurrentCount() > 0) countdown_.Signal();
      }
      events[k]->WaitOne();
      continue;
    }
    countdown_.Wait();
    if (!FinishPage()) break;
  }
  if (k != 0) {
    // The last signal, so that worker 0 is never left waiting for a quarter that will not come.
    std::lock_guard lock(_locker);
    if (countdown_.CurrentCount() > 0) countdown_.Signal();
  }
}

bool DecodePipeline::FinishPage() {
  Picture picture;
  int page;
  {
    std::lock_guard lock(_locker);
    // A stop while the page was read: nothing more goes into the emptied queue. The count may
    // then have run out by the last signals of workers that left, while another still reads its
    // quarter: its flag is not looked at.
    if (!play_flag_) return false;
    idx_readBuf = idx_writeBuf;
    idx_writeBuf = 1 - idx_writeBuf;
    page = playPageNum;
    playPageNum = (playPageNum + 1) % int(picNames_.size());
    if (!spare_.empty()) {
      picture = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Every worker signalled this page's quarter: their flags and the read buffer are worker 0's
  // alone until the others are released below.
  const bool damaged =
      std::any_of(quarterFailed_.begin(), quarterFailed_.end(), [](bool f) { return f; });
  picture.resize(pixsCnt_);
  if (damaged) {
    std::fill(picture.begin(), picture.end(),
              onPaper_ ? engine::Color32{255, 255, 255, 255} : engine::Color32{});
    // Once per page and run: a play wraps round the same pages again and again, and the
    // workers read a few pages past the last one an export takes.
    if (!damageLogged_[size_t(page)]) {
      damageLogged_[size_t(page)] = true;
      ++damaged_;
      engine::Log("page %d: its picture could not be read whole; it shows transparent", page);
    }
  } else {
    std::memcpy(picture.data(), deCompressTextureBytesList[size_t(idx_readBuf)].data(),
                pixsCnt_ * 4);
  }
  {
    std::lock_guard lock(_locker);
    if (!play_flag_) return false;
    color32Queue.push_back(std::move(picture));
    countdown_.Reset(3);
  }
  picture_.notify_all();
  auto_reset_event1_.Set();
  auto_reset_event2_.Set();
  auto_reset_event3_.Set();
  return true;
}

}  // namespace pomelu::playback
