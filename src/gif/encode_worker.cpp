// EncodeWorker; see encode_worker.h.
#include "gif/encode_worker.h"

#include <chrono>

namespace gif {

namespace {
// How long the thread rests between passes when nothing wakes it.
constexpr auto kPassInterval = std::chrono::milliseconds(100);
}  // namespace

std::atomic<int> EncodeWorker::workerId{1};

EncodeWorker::EncodeWorker(int priority) : m_Id(workerId++), m_Priority(priority) {}

EncodeWorker::~EncodeWorker() {
  Clear();
}

void EncodeWorker::AddFrame(GifFrame frame) {
  {
    std::lock_guard lock(m_LockObj);
    m_Frames.push_back(std::move(frame));
  }
  given_.Give();
  wake_.notify_one();
}

void EncodeWorker::Start() {
  if (m_Runing) return;
  // After Stop() the old thread may still be finishing its file with this encoder. Joining it
  // first keeps the encoder to one thread, and assigning to a std::thread that is still joinable
  // would terminate the program.
  Join();
  if (!m_Encoder) m_Encoder = std::make_unique<GifEncoder>();
  // Runs on the caller's thread before m_Runing is set, so an exception leaves the worker not
  // running and no thread started.
  m_Encoder->Start(m_FilePath);
  abort_ = false;
  m_Runing = true;
  m_Thread = std::thread([this, task = engine::BackgroundTask("GIF encoding")]() mutable {
    Run(task);
    task.Finish();
  });
}

void EncodeWorker::Stop() {
  {
    std::lock_guard lock(m_LockObj);
    m_Runing = false;
  }
  given_.Give();
  wake_.notify_one();
}

void EncodeWorker::Clear() {
  {
    std::lock_guard lock(m_LockObj);
    m_Frames.clear();
    // Run() looks at this between frames, so the Join() below waits for the frame in hand and the
    // encoder's Finish(), not for the whole queue.
    abort_ = true;
    m_Runing = false;
  }
  given_.Give();
  wake_.notify_one();
  Join();
}

void EncodeWorker::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

void EncodeWorker::Run(const engine::BackgroundTask& task) {
  std::string error;
  for (;;) {
    bool running;
    {
      std::unique_lock lock(m_LockObj);
      // Read under the same lock as the swap: false means this batch holds every frame added
      // before Stop(). If Stop() comes just after the swap, running is still true here and one
      // more pass takes the rest.
      running = m_Runing;
      m_ProcessFrames.clear();
      m_ProcessFrames.swap(m_Frames);
    }
    if (abort_) break;
    try {
      for (GifFrame& f : m_ProcessFrames) {
        if (abort_) break;
        m_Encoder->AddFrame(&f);
      }
    } catch (const std::exception& e) {
      error = e.what();
      break;
    }
    if (!running) break;
    std::unique_lock lock(m_LockObj);
    given_.WaitFor(task, wake_, lock, kPassInterval,
                   [this] { return !m_Runing || !m_Frames.empty(); });
  }
  m_ProcessFrames.clear();
  if (error.empty()) {
    try {
      m_Encoder->Finish();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // A failure is still reported after Clear(); only the announcement of a saved file is dropped.
  if (abort_ && error.empty()) return;  // cleared: nobody waits for word
  if (!error.empty()) {
    if (m_OnFileFailed) m_OnFileFailed(m_Id, m_FilePath, error);
  } else if (m_OnFileSaved) {
    m_OnFileSaved(m_Id, m_FilePath);
  }
}

}  // namespace gif
