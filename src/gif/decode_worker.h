// DecodeWorker: decodes one GIF file on a thread of its own and hands the finished image to a
// callback on that thread. The destructor asks the decoding to stop and joins the thread, so no
// worker outlives its owner. Made and destroyed on one thread; the callback runs on the worker.
// The thread is a background task, and `finished` tells its end as a frame's polling may see it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/background_work.h"
#include "gif/gif_decoder.h"
#include "gif/gif_frame.h"

namespace gif {

class DecodeWorker {
 public:
  // `priority` is kept for platforms that can set it; threads here all run at one priority.
  explicit DecodeWorker(int priority = 0);
  ~DecodeWorker();
  DecodeWorker(const DecodeWorker&) = delete;
  DecodeWorker& operator=(const DecodeWorker&) = delete;

  void Start();
  // Waits for the thread (when it was started).
  void Join();

  static std::atomic<int> workerId;  // the next worker's id, from 1
  int m_Id;
  int m_Priority;
  std::unique_ptr<GifDecoder> m_Decoder;
  std::string m_FilePath;
  std::shared_ptr<GifImage> m_Image;
  std::function<void(GifImage&)> OnDecodeFinish;
  // Set by the thread when the file could not be read; the callback is then not called.
  std::string error;
  // Set last by the thread, after the callback or the error.
  engine::DoneFlag finished;

 private:
  void Run();
  std::thread m_Thread;
  std::atomic<bool> cancel_{false};
};

}  // namespace gif
