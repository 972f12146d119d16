// DecodeWorker; see decode_worker.h.
#include "gif/decode_worker.h"

#include "engine/platform/atomic_file.h"

namespace gif {

std::atomic<int> DecodeWorker::workerId{1};

DecodeWorker::DecodeWorker(int priority) : m_Id(workerId++), m_Priority(priority) {}

DecodeWorker::~DecodeWorker() {
  cancel_ = true;
  Join();
}

void DecodeWorker::Start() {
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
  std::vector<uint8_t> bytes;
  if (auto ec = engine::ReadWholeFile(m_FilePath, bytes, kMaxFileBytes)) {
    error = ec.message();
    return;
  }
  m_Decoder->DecodeImage(bytes, *m_Image);
  if (cancel_) return;
  if (OnDecodeFinish) OnDecodeFinish(*m_Image);
}

}  // namespace gif
