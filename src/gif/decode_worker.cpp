// DecodeWorker; see decode_worker.h.
#include "gif/decode_worker.h"

namespace gif {

std::atomic<int> DecodeWorker::workerId{1};

DecodeWorker::DecodeWorker(int priority) : m_Id(workerId++), m_Priority(priority) {}

// Raises the flag the decoder was given before waiting; the join is needed because the thread uses
// this object's members.
DecodeWorker::~DecodeWorker() {
  cancel_ = true;
  Join();
}

void DecodeWorker::Start() {
  // A thread that has finished stays joinable until Join, so a restart needs Join first.
  if (m_Thread.joinable()) return;
  if (!m_Decoder) m_Decoder = std::make_unique<GifDecoder>();
  if (!m_Image) m_Image = std::make_shared<GifImage>();
  m_Decoder->cancel = &cancel_;
  finished.Clear();
  m_Thread = std::thread([this, task = engine::BackgroundTask("GIF decoding")]() mutable {
    Run();
    finished.Set();
    task.Finish();
  });
}

void DecodeWorker::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

void DecodeWorker::Run() {
  // Read in pieces: the file never sits whole in memory.
  if (auto ec = m_Decoder->DecodeFile(m_FilePath, *m_Image)) {
    error = ec.message();
    return;
  }
  if (cancel_) return;
  // Runs on the worker thread, before finished is set; an error or a cancel seen above skips it.
  if (OnDecodeFinish) OnDecodeFinish(*m_Image);
}

}  // namespace gif
