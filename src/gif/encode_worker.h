// EncodeWorker: lets producers on any thread hand frames over while a thread of its own encodes
// them into a GIF file. Start() creates the file and starts the thread; Stop() lets it encode
// what is left, finish the file and report; Clear() drops what is waiting and ends at once.
//
// Threads: AddFrame from any thread; Start, Stop, Clear and destruction on the owner's thread;
// the callbacks on the worker thread. The encoder is used by the worker thread alone once it
// has started. The thread is a background task; waiting for frames it counts as settled (the
// frames and the stop come from its producers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/background_work.h"
#include "gif/gif_encoder.h"
#include "gif/gif_frame.h"

namespace gif {

class EncodeWorker {
 public:
  explicit EncodeWorker(int priority = 0);
  // Clears and joins.
  ~EncodeWorker();
  EncodeWorker(const EncodeWorker&) = delete;
  EncodeWorker& operator=(const EncodeWorker&) = delete;

  void AddFrame(GifFrame frame);
  // Does nothing while running; otherwise starts the file (an error comes out of this call)
  // and the thread.
  void Start();
  void Stop();
  void Clear();
  // Waits until the thread has ended.
  void Join();

  static std::atomic<int> workerId;
  int m_Id;
  int m_Priority;
  std::unique_ptr<GifEncoder> m_Encoder;
  std::string m_FilePath;
  std::function<void(int id, const std::string& path)> m_OnFileSaved;
  // Called instead of m_OnFileSaved when encoding or finishing the file failed.
  std::function<void(int id, const std::string& path, const std::string& error)> m_OnFileFailed;
  std::function<void(int id, float progress)> m_OnFileSaveProgress;  // never called
  bool running() const { return m_Runing.load(); }

 private:
  void Run(const engine::BackgroundTask& task);
  std::atomic<bool> m_Runing{false};
  std::atomic<bool> abort_{false};
  std::mutex m_LockObj;
  std::condition_variable wake_;
  engine::BackgroundHandOver given_;      // given with every change wake_ announces
  std::vector<GifFrame> m_Frames;         // guarded by m_LockObj
  std::vector<GifFrame> m_ProcessFrames;  // the worker thread's
  std::thread m_Thread;
};

}  // namespace gif
