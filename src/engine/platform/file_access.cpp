// The watch over the file layer; see file_access.h. The frame marks are thread-local; the armed
// watch is one atomic pointer, read relaxed by every note.
#include "engine/platform/file_access.h"

#include <atomic>
#include <cassert>

namespace engine {
namespace {

thread_local int t_frames = 0;   // FrameScopes of this thread
thread_local int t_outside = 0;  // OutsideFrame scopes of this thread
std::atomic<MainThreadFileWatch*> g_watch{nullptr};

}  // namespace

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
      return "open";
    case FileOp::kRead:
      return "read";
    case FileOp::kWrite:
      return "write";
    case FileOp::kFlush:
      return "flush";
    case FileOp::kRename:
      return "rename";
    case FileOp::kRemove:
      return "remove";
    case FileOp::kList:
      return "list";
    case FileOp::kCreateFolder:
      return "create folder";
  }
  return "?";
}

bool InFrameOnThisThread() {
  return t_frames > 0 && t_outside == 0;
}

void NoteFileAccess(FileOp op, const std::filesystem::path& path) {
  MainThreadFileWatch* w = g_watch.load(std::memory_order_relaxed);
  if (!w || !InFrameOnThisThread()) return;
  w->Seen({op, path.string()});
}

FrameScope::FrameScope() {
  ++t_frames;
}
FrameScope::~FrameScope() {
  --t_frames;
}

OutsideFrame::OutsideFrame() {
  ++t_outside;
}
OutsideFrame::~OutsideFrame() {
  --t_outside;
}

MainThreadFileWatch::MainThreadFileWatch(Handler handler) : handler_(std::move(handler)) {
  [[maybe_unused]] MainThreadFileWatch* before = g_watch.exchange(this);
  assert(!before && "one watch at a time");
}

MainThreadFileWatch::~MainThreadFileWatch() {
  g_watch.store(nullptr);
}

std::vector<MainThreadFileWatch::Access> MainThreadFileWatch::accesses() const {
  return seen_;
}

void MainThreadFileWatch::Seen(const Access& a) {
  seen_.push_back(a);
  if (handler_) handler_(a);
}

}  // namespace engine
