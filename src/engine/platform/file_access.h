// A watch over the file layer, so that a test can show that the main thread never waits for the
// disk in a frame. Every open, read, write, flush, rename, removal, folder listing and folder
// creation of the engine's file functions, of the page store and of the format readers and
// writers reports itself here first (NoteFileAccess). A frame (Engine::Step) marks the thread
// that runs it with a FrameScope; work that belongs to start-up or quit and happens to run inside
// a frame says so with an OutsideFrame scope. A test arms a MainThreadFileWatch: from then on
// every access made by a thread that is inside a frame and not inside an OutsideFrame scope is
// handed to the watch's handler (which fails the test), with what was done and to which path.
//
// Unarmed, a note costs one relaxed atomic load.
//
// Threads: NoteFileAccess on any thread; the scopes on the thread they mark (thread-local); the
// watch is armed and disarmed while no other watch lives, its handler runs on the thread that
// made the access (only the frame's thread, by construction).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class FileOp {
  kOpen,          // a file opened for reading or writing
  kRead,          // bytes read
  kWrite,         // bytes written
  kFlush,         // a flush to the device (fsync of a file or a folder)
  kRename,        // a rename (also of a staged file into place)
  kRemove,        // a file or a folder removed
  kList,          // a folder listed, or a file's presence or kind asked
  kCreateFolder,  // a folder made
};

const char* FileOpName(FileOp op);

// Reports one access by the calling thread; call it before the access is made.
void NoteFileAccess(FileOp op, const std::filesystem::path& path);

// The calling thread runs a frame while this lives (nesting allowed).
class FrameScope {
 public:
  FrameScope();
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

// Work of the calling thread that belongs to start-up or quit, not to a frame the user waits for,
// although a frame runs it (the first frame starts the editor). Nesting allowed.
class OutsideFrame {
 public:
  OutsideFrame();
  ~OutsideFrame();
  OutsideFrame(const OutsideFrame&) = delete;
  OutsideFrame& operator=(const OutsideFrame&) = delete;
};

// Whether the calling thread is in a frame now, outside every OutsideFrame scope.
bool InFrameOnThisThread();

// Armed while it lives: each access from inside a frame goes to `handler` (by default it is only
// kept: accesses()). One watch at a time.
class MainThreadFileWatch {
 public:
  struct Access {
    FileOp op;
    std::string path;
  };
  using Handler = std::function<void(const Access&)>;
  explicit MainThreadFileWatch(Handler handler = {});
  ~MainThreadFileWatch();
  MainThreadFileWatch(const MainThreadFileWatch&) = delete;
  MainThreadFileWatch& operator=(const MainThreadFileWatch&) = delete;

  // What was seen so far (also when a handler was given).
  std::vector<Access> accesses() const;

 private:
  friend void NoteFileAccess(FileOp, const std::filesystem::path&);
  void Seen(const Access& a);
  Handler handler_;
  std::vector<Access> seen_;  // the frame's thread only
};

}  // namespace engine
