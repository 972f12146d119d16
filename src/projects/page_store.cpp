// Storing and loading pages; see page_store.h.
//
// Threads: everything here runs on the main thread except the quarter threads, four per picture,
// and a store's write thread. When a page is stored, the write thread (a BackgroundWrite) starts
// the quarter threads: they turn their quarter of a picture into straight pixels, deflate it and
// stage its file, while the write thread makes the thumbnail; it then commits the files as one
// set. The pictures it reads are held by reference and drawn into by nobody meanwhile; the main
// thread joins it within the store, or later with writeInBackground (FinishWrites). The write
// thread is a background task, so that a headless run waits for it (its quarter threads are
// joined inside it); its end is published with a DoneFlag, which the frame's polling reads, so
// that a headless run sees the commit in the frame after the one that started it. When a page
// is loaded the quarter threads read and inflate their quarter straight into the layer's picture
// memory, joined before LoadPage returns, or, for the pages an opening shows, by a loading thread
// of their own (LoadPagesOffFrame) while the frames go on. A page read ahead (ReadAheadPages) is
// read on a job of its own into pictures of its own, which that job maps, fills and turns into
// the drawing form (on its one thread, or on a thread per quarter for a turn that waits for it);
// the main thread touches them only once the job is joined. Each thread writes only its own
// quarter, file and result slot.
#include "projects/page_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/background_work.h"
#include "engine/platform/big_block_allocator.h"
#include "engine/platform/file_set.h"
#include "engine/platform/log.h"
#include "engine/platform/threads.h"
#include "engine/render/compose.h"
#include "engine/render/pixels.h"
#include "engine/render/render_system.h"
#include "format/picture_bytes.h"
#include "format/thumbnail.h"
#include "model/localization.h"

namespace pomelu::projects {
namespace fs = std::filesystem;

namespace {

template <class Errors>
std::error_code FirstError(const Errors& errors) {
  for (const auto& e : errors)
    if (e) return e;
  return {};
}

// A picture's premultiplied pixels as the quarter threads read them: plain memory (a render
// target's or a kept picture of the renderer), taken on the main thread after cairo has finished
// drawing, and not drawn into until they are joined. With `over`, the picture is that second one
// composed over the first, as the screen stacks the layers (the page composite); the threads
// compose the rows they need.
struct SurfacePixels {
  const uint8_t* data = nullptr;
  int stride = 0, width = 0, height = 0;
  const uint8_t* over = nullptr;
  int overStride = 0;
};

SurfacePixels PixelsOf(const engine::RenderTarget& rt) {
  return {rt.FlushedArgb(), rt.stride(), rt.width(), rt.height()};
}

// True when every byte of `bytes` is zero; the whole memory pages inside it are then given back
// (they read as zero again). Any thread, for memory that thread alone writes.
bool ForgetIfClear(std::span<uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w) return false;
  }
  for (; i < bytes.size(); ++i)
    if (p[i]) return false;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(p) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(p) + bytes.size()) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  return true;
}

// Straight pixels of the n rows from bottom-left row r on, bottom row first.
void ReadStraightRows(const SurfacePixels& src, int r, int n, engine::Color32* out,
                      std::vector<uint32_t>& scratch) {
  if (!src.over) {
    engine::ArgbRectToStraightBottomUp(src.data, src.stride, src.height, 0, r, src.width, n, out);
    return;
  }
  // The rows composed top first, then read as a picture n rows high.
  scratch.resize(size_t(src.width) * n);
  const int top = src.height - r - n;
  for (int i = 0; i < n; ++i)
    engine::ComposeOverRow(
        reinterpret_cast<const uint32_t*>(src.data + size_t(top + i) * src.stride),
        reinterpret_cast<const uint32_t*>(src.over + size_t(top + i) * src.overStride), src.width,
        scratch.data() + size_t(i) * src.width);
  engine::ArgbRectToStraightBottomUp(reinterpret_cast<const uint8_t*>(scratch.data()),
                                     src.width * 4, n, 0, 0, src.width, n, out);
}

// Quarter k of a picture, on its own thread: turns only the rows that hold the quarter into
// straight pixels, deflates exactly the quarter's bytes and writes them beside the quarter's
// file (the old file stays until the whole store is committed). Converting here
// rather than reading the whole picture back first keeps the main thread's share small.
std::error_code StageQuarterFromSurface(const SurfacePixels& src, const fs::path& folder,
                                        const std::string& picName, int k,
                                        engine::StagedFile& staged,
                                        std::vector<uint8_t>& compressed) {
  const size_t rowBytes = size_t(src.width) * 4;
  const size_t q = rowBytes * src.height / kQuarterCount;  // bytes per quarter
  const size_t b0 = q * k, b1 = b0 + q;
  if (q == 0) return std::make_error_code(std::errc::invalid_argument);
  const int r0 = int(b0 / rowBytes), r1 = int((b1 - 1) / rowBytes) + 1;  // rows [r0, r1)
  // A band of rows at a time: converted into a small buffer and fed to the compressor, so the
  // thread never holds a quarter-sized buffer.
  constexpr int kBandRows = 32;
  std::vector<engine::Color32> band(size_t(kBandRows) * src.width);
  std::vector<uint32_t> scratch;
  CompressHelper::Stream deflater;
  for (int r = r0; r < r1; r += kBandRows) {
    const int n = std::min(kBandRows, r1 - r);
    ReadStraightRows(src, r, n, band.data(), scratch);
    // The part of the band that lies inside the quarter (the cut is by bytes, not rows).
    const size_t first = size_t(r) * rowBytes, last = first + size_t(n) * rowBytes;
    const size_t from = std::max(first, b0), to = std::min(last, b1);
    auto bytes =
        RawBytesOf(std::span<const engine::Color32>(band)).subspan(from - first, to - from);
    if (!deflater.Feed(bytes)) return std::make_error_code(std::errc::not_enough_memory);
  }
  compressed = deflater.Finish();
  if (compressed.empty()) return std::make_error_code(std::errc::not_enough_memory);
  // Several threads may get here at once for a folder that does not exist yet.
  if (auto ec = engine::CreateDirectories(folder)) return ec;
  return engine::StageFile(folder / QuarterFileName(picName, k), compressed, staged);
}

// One picture to write: its pixels and its picture name.
struct PictureToWrite {
  SurfacePixels pixels;
  const std::string* picName;
};

using KeptFile = PageStore::KeptFile;

// Writes pictures on four threads each (one per quarter), all started together, as staged files
// beside the old ones. The main thread may go on with other work that only reads the targets'
// pixels, then joins and commits the staged files (with any others of the same store) as one
// set; the destructor joins too and removes whatever was staged but not taken, so no thread
// outlives what it reads and no store leaves temporaries behind.
class QuarterWriters {
 public:
  QuarterWriters() = default;
  QuarterWriters(const QuarterWriters&) = delete;
  QuarterWriters& operator=(const QuarterWriters&) = delete;
  ~QuarterWriters() {
    Join();
    engine::DiscardStaged(staged_);
  }

  // Nothing is started when a picture name is not a plain file name (names may come from a
  // project's table file); Join() then reports it.
  void Start(const fs::path& folder, std::span<const PictureToWrite> pictures) {
    folder_ = folder;
    for (const auto& pic : pictures) {
      if (!IsPlainFileName(*pic.picName)) {
        refused_ = std::make_error_code(std::errc::invalid_argument);
        return;
      }
    }
    for (const auto& pic : pictures) {
      sources_.push_back(pic.pixels);
      names_.push_back(pic.picName);
    }
    const size_t n = sources_.size() * kQuarterCount;
    errors_.resize(n);
    staged_.resize(n);
    bytes_.resize(n);
    threads_.Start(int(n), [this](int t) { CompressColor(size_t(t)); });
  }

  // Waits for every thread, in the order they were started; the first failure, if any.
  std::error_code Join() {
    threads_.Join();
    return refused_ ? refused_ : FirstError(errors_);
  }

  // After a Join without failure: the staged quarter files, for the caller to commit or discard.
  std::vector<engine::StagedFile> TakeStaged() { return std::exchange(staged_, {}); }
  // After a Join: every quarter file's name and bytes, or nothing when any was not made (a
  // write that failed may still leave them all made).
  std::vector<KeptFile> TakeBytes() {
    std::vector<KeptFile> files;
    if (refused_) return files;
    for (size_t t = 0; t < bytes_.size(); ++t) {
      if (bytes_[t].empty()) return {};
      bytes_[t].shrink_to_fit();  // the compressor's buffer is far larger than its stream
      files.push_back({QuarterFileName(*names_[t / kQuarterCount], int(t % kQuarterCount)),
                       std::move(bytes_[t])});
    }
    return files;
  }

 private:
  // The body of the thread of quarter t % 4 of picture t / 4.
  void CompressColor(size_t t) {
    errors_[t] =
        StageQuarterFromSurface(sources_[t / kQuarterCount], folder_, *names_[t / kQuarterCount],
                                int(t % kQuarterCount), staged_[t], bytes_[t]);
  }

  fs::path folder_;
  std::vector<SurfacePixels> sources_;
  std::vector<const std::string*> names_;
  std::vector<std::error_code> errors_;      // one per thread, written only by it
  std::vector<engine::StagedFile> staged_;   // one per thread, written only by it
  std::vector<std::vector<uint8_t>> bytes_;  // one per thread, written only by it
  std::error_code refused_;
  engine::ThreadGroup threads_;  // last, so that it is joined before the rest goes away
};

// The thumbnail PNG of a picture. Only the rows the bilinear sampling reads (two per thumbnail
// row, with a row to spare on either side) are turned into straight pixels; the rest of the
// picture is never looked at. The picture-sized buffer is mapped on its own: only the rows
// written become resident, and all of it goes back to the system at the end (the write thread's
// heap would otherwise keep a screen's worth for the rest of the run).
std::vector<uint8_t> ThumbnailPng(const SurfacePixels& src) {
  struct Rows {
    explicit Rows(size_t n) : n(n), data(alloc.allocate(n)) {
      // A fresh mapping reads as zero; a small block from the heap is cleared.
      if (n * sizeof(engine::Color32) < engine::BigBlockAllocator<engine::Color32>::kMapFrom)
        std::memset(static_cast<void*>(data), 0, n * sizeof(engine::Color32));
    }
    ~Rows() { alloc.deallocate(data, n); }
    engine::BigBlockAllocator<engine::Color32> alloc;
    size_t n;
    engine::Color32* data;
  } pixels(size_t(src.width) * src.height);
  std::vector<bool> converted(src.height, false);
  std::vector<uint32_t> scratch;
  for (int y = 0; y < kThumbnailHeight; ++y) {
    const int y0 = int(double(y) * src.height / kThumbnailHeight);
    for (int r = std::max(y0 - 1, 0); r <= std::min(y0 + 2, src.height - 1); ++r) {
      if (converted[r]) continue;
      ReadStraightRows(src, r, 1, pixels.data + size_t(r) * src.width, scratch);
      converted[r] = true;
    }
  }
  const auto scaled = ScaleTexture({pixels.data, pixels.n}, src.width, src.height,
                                   kThumbnailWidth, kThumbnailHeight);
  return EncodePng(scaled, kThumbnailWidth, kThumbnailHeight);
}

// Writes a page's pictures into `folder`, four threads per picture, and (when `thumbnailPath` is
// not empty) the thumbnail of `composite`, then replaces them all in one commit: after a failure,
// a crash or a kill the folder holds the page as it was stored last time or as it is now, never
// layers or quarters of both. Any thread; it reads only the pictures' memory.
// `made` receives every file's name and bytes when all of them could be made, written or not.
std::error_code WritePagePictures(const fs::path& folder, std::span<const PictureToWrite> pictures,
                                  const SurfacePixels& composite, const fs::path& thumbnailPath,
                                  std::vector<KeptFile>& made) {
  // The project's folder is made with its first file. When it cannot be, the files are still
  // made (a failed write keeps their bytes) and the write fails.
  const std::error_code folderError =
      MakeProjectFolder(folder.parent_path(), folder.filename().string());
  QuarterWriters writers;
  writers.Start(folder, pictures);
  // The thumbnail is made meanwhile (it only reads the composite) and written only once the
  // page's pictures are.
  std::vector<uint8_t> thumbnail;
  if (!thumbnailPath.empty()) thumbnail = ThumbnailPng(composite);
  std::error_code ec = writers.Join();
  if (folderError && !ec) ec = folderError;
  std::vector<engine::StagedFile> staged = writers.TakeStaged();
  made = writers.TakeBytes();
  if (!thumbnailPath.empty() && !made.empty()) {
    if (thumbnail.empty())
      made.clear();
    else
      made.push_back({thumbnailPath.filename().string(), thumbnail});
  }
  if (!ec && !thumbnailPath.empty()) {
    engine::StagedFile thumb;
    ec = thumbnail.empty() ? std::make_error_code(std::errc::invalid_argument)
                           : engine::StageFile(thumbnailPath, thumbnail, thumb);
    if (!ec) staged.push_back(std::move(thumb));
  }
  if (ec)
    engine::DiscardStaged(staged);
  else
    ec = engine::CommitFileSet(folder, staged);
  return ec;
}

// Writes the files of a page kept in memory into its folder as one set.
std::error_code WriteKeptFiles(const PageStore::KeptPage& page) {
  if (auto ec = engine::CreateDirectories(page.folder)) return ec;
  std::vector<engine::StagedFile> staged;
  std::error_code ec;
  for (const KeptFile& f : page.files) {
    engine::StagedFile one;
    if ((ec = engine::StageFile(page.folder / f.name, f.bytes, one))) break;
    staged.push_back(std::move(one));
  }
  if (ec)
    engine::DiscardStaged(staged);
  else
    ec = engine::CommitFileSet(page.folder, staged);
  return ec;
}

}  // namespace

// A page's pictures on their way into the folder while the editor goes on: the page has left the
// scene already. The write holds references to the pictures' memory and copies of the names, so
// nothing it reads goes away or changes meanwhile; the layer pictures stay until the write is
// over, to bring the page back if it fails.
class PageStore::BackgroundWrite {
 public:
  // `kept[k]`: layer k's picture is one nothing draws into any more (not a save camera's target),
  // so that a page brought back can take it as it is; `blank[k]`: it is known to be all clear.
  // `retry`: pages kept in memory, written after this page when its own write succeeds.
  BackgroundWrite(const PageObj* page, fs::path folder, std::vector<cairo_surface_t*> layers,
                  std::vector<char> kept, std::vector<char> blank, std::vector<int> written,
                  std::vector<std::string> names, fs::path thumbnailPath,
                  std::vector<std::shared_ptr<const KeptPage>> retry)
      : page(page),
        pageId(page->id()),
        layers(std::move(layers)),
        kept(std::move(kept)),
        blank(std::move(blank)),
        folder_(folder),
        names_(std::move(names)),
        retry_(std::move(retry)),
        retryWritten_(retry_.size(), 0) {
    for (cairo_surface_t* s : this->layers) cairo_surface_reference(s);
    std::vector<SurfacePixels> pixels;
    for (cairo_surface_t* s : this->layers)
      pixels.push_back({cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                        cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)});
    // The changed layers, then the composite: layer 1 over layer 0.
    for (size_t i = 0; i < written.size(); ++i)
      pictures_.push_back({pixels[size_t(written[i])], &names_[i]});
    SurfacePixels all = pixels[0];
    if (pixels.size() > 1) {
      all.over = pixels[1].data;
      all.overStride = pixels[1].stride;
    }
    pictures_.push_back({all, &names_.back()});
    thread_ = std::thread([this, folder = std::move(folder), all,
                           thumbnailPath = std::move(thumbnailPath),
                           task = engine::BackgroundTask("page write")]() mutable {
      ec_ = WritePagePictures(folder, pictures_, all, thumbnailPath, made_);
      if (!ec_) WriteRetries();
      done_.Set();
      task.Finish();
    });
  }
  // Writes only pages kept in memory; fails when any of them cannot be written.
  explicit BackgroundWrite(std::vector<std::shared_ptr<const KeptPage>> retry)
      : page(nullptr), retry_(std::move(retry)), retryWritten_(retry_.size(), 0) {
    thread_ = std::thread([this, task = engine::BackgroundTask("page write")]() mutable {
      ec_ = WriteRetries();
      done_.Set();
      task.Finish();
    });
  }
  ~BackgroundWrite() {
    Join();
    for (cairo_surface_t* s : layers) cairo_surface_destroy(s);
  }
  // The files are committed (or the write failed), as a frame's polling may see it.
  bool done() const { return done_.Seen(); }
  std::error_code Join() {
    if (thread_.joinable()) thread_.join();
    return ec_;
  }

  // The page's layer pictures into the layers of `page` as it comes back live.
  void GiveLayers(PageObj& page) const {
    for (size_t k = 0; k < page.layers.size() && k < layers.size(); ++k) {
      engine::Texture& tex = *page.layers[k].texture;
      tex.filterMode = engine::FilterMode::Point;
      if (blank[k]) continue;  // all clear: no picture, as when read from its files
      if (kept[k])
        tex.AdoptDrawingSurface(layers[k]);
      else
        tex.SetDrawingPixels(cairo_image_surface_get_data(layers[k]),
                             cairo_image_surface_get_stride(layers[k]));
    }
  }

  // After Join: the page's files as bytes when all of them could be made (for a failed write).
  std::vector<KeptFile> TakeMade() { return std::move(made_); }
  const fs::path& folder() const { return folder_; }
  // After Join: the kept pages it carried, and which of them it wrote.
  const std::vector<std::shared_ptr<const KeptPage>>& retried() const { return retry_; }
  bool retryWritten(size_t i) const { return retryWritten_[i] != 0; }

  const PageObj* page;                   // the page written (null: none), to bring back if it fails
  uint64_t pageId = 0;                   // its id, to keep it by when it fails
  std::vector<cairo_surface_t*> layers;  // its layer pictures, premultiplied
  std::vector<char> kept, blank;

 private:
  // On the write thread: the kept pages, each as one set; stops at the first that fails (the
  // storage fails as a whole, mostly).
  std::error_code WriteRetries() {
    for (size_t i = 0; i < retry_.size(); ++i) {
      const fs::path& folder = retry_[i]->folder;
      if (auto ec = MakeProjectFolder(folder.parent_path(), folder.filename().string())) return ec;
      if (auto ec = WriteKeptFiles(*retry_[i])) return ec;
      retryWritten_[i] = 1;
    }
    return {};
  }

  fs::path folder_;
  std::vector<std::string> names_;  // the changed layers' picture names, then the page's
  std::vector<PictureToWrite> pictures_;
  std::vector<KeptFile> made_;
  std::vector<std::shared_ptr<const KeptPage>> retry_;
  std::vector<char> retryWritten_;  // written only by the thread, read after Join
  std::error_code ec_;
  engine::DoneFlag done_;
  std::thread thread_;  // last: it is started once everything it reads is in place
};

// A page being loaded: where its quarters are inflated to and what each thread found.
struct PageStore::PageRead {
  PageObj* page = nullptr;
  int pageNum = -1;  // for the log
  bool folderOk = false;
  fs::path folder;
  std::vector<std::string> names;  // the layers' picture names
  std::vector<std::span<uint8_t>> deCompressTextureBytes;
  std::vector<std::error_code> errors;
  std::vector<InflateResult> results;
  std::vector<char> clear;
  std::vector<engine::Texture*> textures;  // the layers' pictures, filled in place
  // Read on the calling thread alone: a read ahead has time, and quarter threads on every core
  // would take it from the frames drawn meanwhile.
  bool oneThread = false;
  // A page whose write failed is read from the bytes kept in memory (the files it wrote before
  // hold an older picture).
  std::shared_ptr<const KeptPage> kept;
  // Every quarter of layer k read all clear.
  bool AllClear(size_t k) const {
    return std::all_of(clear.begin() + long(k * kQuarterCount),
                       clear.begin() + long((k + 1) * kQuarterCount), [](char c) { return c; });
  }
};

struct PageStore::ReadAhead {
  uint64_t pageId = 0;
  uint64_t changes = 0;  // the page's change counter when the read began
  std::vector<std::unique_ptr<engine::Texture>> pictures;
  std::unique_ptr<PageRead> read;
  engine::BackgroundJob job{"reading a page ahead"};  // last: joined before the rest goes
};

PageStore::PageStore(EditorContext& ctx) : ctx_(ctx) {
  ctx_.finishPageWrites = [this] { FinishWrites(); };
  ctx_.pageWritesPending = [this] { return background_ != nullptr; };
}

PageStore::~PageStore() {
  if (background_) background_->Join();
  ctx_.finishPageWrites = nullptr;
  ctx_.pageWritesPending = nullptr;
}

bool PageStore::writing() const {
  return background_ && !background_->done();
}

void PageStore::PollWrites() {
  TakeDoneWrites();
  // The pages read ahead are let go while nobody touches the editor, and read again at the next
  // touch: a turn comes from a touch (its release lands it), so it still finds them read.
  const engine::Input& in = ctx_.input();
  const bool touched =
      in.touchCount() > 0 || in.GetMouseButton(0) || in.GetMouseButton(1) || in.GetMouseButton(2);
  if (touched) {
    idleSeconds_ = 0;
    if (!aheadLetGo_.empty()) {
      std::vector<int> places;
      for (uint64_t id : aheadLetGo_)
        for (int i = 0; i < int(ctx_.PageList.size()); ++i)
          if (ctx_.PageList[size_t(i)]->id() == id) places.push_back(i);
      aheadLetGo_.clear();
      ReadAheadPages(places);
    }
    return;
  }
  idleSeconds_ += ctx_.deltaTime();
  if (idleSeconds_ < kReadAheadIdleSeconds || ahead_.empty()) return;
  for (const auto& a : ahead_) aheadLetGo_.push_back(a->pageId);
  DropReadAheads();
}

void PageStore::TakeDoneWrites() {
  if (background_ && background_->done()) FinishWrites();
  if (!heldBack_.empty() && !background_) ReadAheadHeldBack();
  std::erase_if(retired_, [](const auto& a) { return a->job.done(); });
}

void PageStore::FinishWrites() {
  if (!background_) return;
  const std::error_code ec = background_->Join();
  std::unique_ptr<BackgroundWrite> write = std::move(background_);
  TakeUpRetries(*write);
  if (!write->page) return;  // only kept pages: they stay kept, the routine that asked tells
  if (!ec) {
    storageFailingTold_ = false;
    Committed(write->pageId);
    return;
  }
  PageObj* found = nullptr;
  for (auto& entry : ctx_.PageList)
    if (entry.get() == write->page) found = entry.get();
  std::vector<KeptFile> files = write->TakeMade();
  if (!files.empty() && (!found || found->isEmpty)) {
    // Nothing is lost and memory stays small: the page stays out of the scene, kept as the bytes
    // of the files it could not write (a few tens of KB, not its pictures), until a later write
    // succeeds; shown again, it comes back live from them.
    std::erase_if(kept_, [&](const auto& k) {
      return k->pageId == write->pageId && k->folder == write->folder();
    });
    kept_.push_back(std::make_shared<const KeptPage>(
        KeptPage{write->pageId, write->folder(), std::move(files)}));
    StoreFailed(ec, -1, true);
    return;
  }
  // No old file was replaced, and the page comes back live out of sight, its layers as they
  // were written (its strokes now pixels of them), marked changed, so that a later store writes
  // it again (also when it came back from the pictures meanwhile).
  if (found) {
    PageObj& page = *found;
    if (page.isEmpty) {
      PageContext pc = ctx_.pageContext();
      page.MakeObjects(pc);
      write->GiveLayers(page);
      page.isEmpty = false;
    }
    page.SetUpdate(true, -1);
  }
  StoreFailed(ec, -1, false);
}

void PageStore::TakeUpRetries(const BackgroundWrite& write) {
  for (size_t i = 0; i < write.retried().size(); ++i) {
    if (!write.retryWritten(i)) continue;
    Committed(write.retried()[i]->pageId);
    std::erase(kept_, write.retried()[i]);
    storageFailingTold_ = false;  // the storage works again
  }
}

std::shared_ptr<const PageStore::KeptPage> PageStore::KeptFor(uint64_t pageId) const {
  const fs::path folder = ProjectFolder();
  for (const auto& k : kept_)
    if (k->pageId == pageId && k->folder == folder) return k;
  return nullptr;
}

uint64_t PageStore::keptBytes() const {
  uint64_t n = 0;
  for (const auto& k : kept_)
    for (const KeptFile& f : k->files) n += f.bytes.size();
  return n;
}

engine::Routine PageStore::WriteKeptPages(bool* allWritten) {
  if (writing()) co_await engine::WaitUntil{[this] { return !writing(); }};
  FinishWrites();
  if (!kept_.empty()) {
    background_ = std::make_unique<BackgroundWrite>(
        std::vector<std::shared_ptr<const KeptPage>>(kept_.begin(), kept_.end()));
    if (writeInBackground) co_await engine::WaitUntil{[this] { return !writing(); }};
    FinishWrites();
  }
  if (allWritten) {
    const fs::path folder = ProjectFolder();
    *allWritten = std::none_of(kept_.begin(), kept_.end(),
                               [&](const auto& k) { return k->folder == folder; });
  }
}

void PageStore::StoreFailed(std::error_code ec, int pageNum, bool keptInMemory) {
  lastPageStoreError = ec;
  ++pageStoreFailures;
  engine::Log("cannot store page %d: %s", pageNum, ec.message().c_str());
  // A long operation that was storing pages ends; a drawing tool stays chosen.
  if (ctx_.gameState.state == State::save || ctx_.gameState.state == State::beginSave ||
      ctx_.gameState.state == State::play || ctx_.gameState.state == State::export_)
    ctx_.states.Change(State::stop);
  ctx_.notices->ShowLoading(false);
  if (!keptInMemory) {
    ctx_.notices->ShowTip(TextOf(ctx_.engine(), kPageStoreFailedTip));
    return;
  }
  // Told once while the storage keeps failing, not at every page turn.
  if (storageFailingTold_) return;
  storageFailingTold_ = true;
  ctx_.notices->ShowTip(TextOf(ctx_.engine(), kPagesKeptTip));
}

void PageStore::Committed(uint64_t pageId) {
  filed_.insert(pageId);
  if (onStored) onStored();
}

bool PageStore::HasFiles(const PageObj& page) const {
  return page.isEmpty || filed_.count(page.id()) != 0;
}

std::error_code PageStore::ChooseProjectFolderName() {
  FinishWrites();
  if (!saveFolder)
    saveFolder = folderClock
                     ? std::make_unique<SaveFolder>(ctx_.gameInfo->storeRootFile, folderClock)
                     : std::make_unique<SaveFolder>(ctx_.gameInfo->storeRootFile);
  std::error_code ec = saveFolder->ChooseFolderName(ctx_.projectFileName);
  if (ec)
    engine::Log("cannot name a project folder under %s: %s", ctx_.gameInfo->storeRootFile.c_str(),
                ec.message().c_str());
  else
    engine::Log("project folder %s", ctx_.projectFileName.c_str());
  return ec;
}

std::error_code PageStore::PrepareProjectFolder() {
  FinishWrites();
  const std::string base = FreshFolderName();
  // Starts as the open project's name, which the claim never takes: its folder may not be made.
  std::string name = ctx_.projectFileName;
  const std::error_code ec = saveFolder->ClaimFolder(base, name);
  FolderPrepared(ec, name);
  return ec;
}

std::string PageStore::FreshFolderName() {
  if (!saveFolder)
    saveFolder = folderClock
                     ? std::make_unique<SaveFolder>(ctx_.gameInfo->storeRootFile, folderClock)
                     : std::make_unique<SaveFolder>(ctx_.gameInfo->storeRootFile);
  return saveFolder->ProjectFileName();
}

void PageStore::FolderPrepared(std::error_code ec, const std::string& name) {
  if (ec) {
    engine::Log("cannot prepare a project folder under %s: %s",
                ctx_.gameInfo->storeRootFile.c_str(), ec.message().c_str());
    return;
  }
  ctx_.projectFileName = name;
  engine::Log("project folder %s", ctx_.projectFileName.c_str());
}

bool PageStore::PrepareProjectFolderFor(const std::string& folder) {
  if (!IsPlainFileName(folder)) return false;
  return !MakeProjectFolder(ctx_.gameInfo->storeRootFile, folder);
}

fs::path PageStore::ProjectFolder() const {
  return fs::path(ctx_.gameInfo->storeRootFile) / ctx_.projectFileName;
}

std::error_code PageStore::SaveBytesToProjectFile(std::span<const uint8_t> bytes,
                                                  const std::string& fn) {
  return pomelu::SaveBytesToProjectFile(ctx_.gameInfo->storeRootFile, ctx_.projectFileName, bytes,
                                        fn);
}

std::optional<std::vector<uint8_t>> PageStore::LoadFile(const std::string& fn) {
  return pomelu::LoadFile(ctx_.gameInfo->storeRootFile, ctx_.projectFileName, fn);
}

std::error_code PageStore::SaveRenderTextureDirect(const engine::RenderTarget& renderTexture,
                                                   const std::string& picName) {
  savingFileName = picName;
  const std::error_code ec = SaveRenderTextureLater(renderTexture, picName)();
  savingFileName.clear();
  return ec;
}

std::function<std::error_code()> PageStore::SaveRenderTextureLater(
    const engine::RenderTarget& renderTexture, const std::string& picName) {
  // A folder name that is not a plain file name (it may come from a file) never becomes a path.
  if (!IsPlainFileName(ctx_.projectFileName))
    return [] { return std::make_error_code(std::errc::invalid_argument); };
  FinishWrites();
  return [pixels = PixelsOf(renderTexture), picName, folder = ProjectFolder()] {
    const PictureToWrite picture{pixels, &picName};
    QuarterWriters writers;
    writers.Start(folder, std::span(&picture, 1));
    std::error_code ec = writers.Join();
    if (!ec) {
      auto staged = writers.TakeStaged();
      ec = engine::CommitFileSet(folder, staged);
    }
    return ec;
  };
}

void PageStore::RenderAllLayersComposite() {
  // No camera of ours sees two layers that stand 1000 units apart, so the composite is made
  // from the save cameras' renders: layer 1 over layer 0, as the layer views stack on screen.
  if (!ctx_.cameraSaveAllLayers || !ctx_.cameraSaveAllLayers->targetTexture()) return;
  std::vector<const engine::RenderTarget*> layers;
  for (engine::Camera* cam : ctx_.cameraSaves)
    if (cam && cam->targetTexture()) layers.push_back(cam->targetTexture().get());
  engine::ComposeLayers(*ctx_.cameraSaveAllLayers->targetTexture(), layers);
}

std::error_code PageStore::CreateThumbnail(const engine::RenderTarget& rt, const fs::path& path) {
  return CreateThumbnailLater(rt, path)();
}

std::function<std::error_code()> PageStore::CreateThumbnailLater(const engine::RenderTarget& rt,
                                                                 fs::path path) {
  return [pixels = PixelsOf(rt), path = std::move(path)] {
    const std::vector<uint8_t> png = ThumbnailPng(pixels);
    if (png.empty()) return std::make_error_code(std::errc::invalid_argument);
    if (auto ec = engine::CreateDirectories(path.parent_path())) return ec;
    return engine::WriteFileAtomic(path, png);
  };
}

void PageStore::MovePageToHardware(int idx_savePage) {
  if (idx_savePage < 0 || idx_savePage >= int(ctx_.PageList.size())) return;
  PageObj& page = *ctx_.PageList[idx_savePage];
  if (page.isEmpty) return;
  if (page.isUpdate) {
    ctx_.host->StartCoroutine(SavePage(idx_savePage));
    return;
  }
  // Unchanged: the folder already holds what the page shows. A stored page keeps no scene
  // objects and no picture.
  for (int k = 0; k < int(page.layers.size()); ++k) ctx_.CleanLayer(idx_savePage, k);
  page.isEmpty = true;
  page.DropObjects(ctx_.scene());
}

engine::Routine PageStore::SavePage(int pageNum) {
  // The save cameras draw, and the files change, only once an earlier write is done.
  FinishWrites();
  PageObj& page = *ctx_.PageList.at(pageNum);
  ctx_.isSaveingPage = true;
  cur_saveing_page = pageNum;
  // Where the page stood, to put it back if it cannot be written.
  const engine::Vec3 stoodAt = page.container()->position();
  const bool wasActive = page.container()->activeSelf();
  EditorContext::MoveToSavePageCam(page);
  page.container()->SetActive(true);

  // A folder that could not be named at start-up gets another chance here.
  std::error_code ec = ctx_.projectFileName.empty() ? ChooseProjectFolderName() : std::error_code{};
  if (!ec && !IsPlainFileName(ctx_.projectFileName))
    ec = std::make_error_code(std::errc::invalid_argument);
  // Every layer is rendered, changed or not, since the composite needs them all; then the
  // changed layers and the composite are written together, four threads per picture. A save
  // camera that sees nothing but its layer reads the layer's kept picture (what the page showed,
  // drawn once), with the strokes not in it yet drawn in; otherwise it renders into its target.
  engine::RenderSystem& render = ctx_.engine().render();
  std::vector<cairo_surface_t*> layerPictures;
  std::vector<char> kept, blank;
  for (int k = 0; k < int(page.layers.size()) && k < int(ctx_.cameraSaves.size()); ++k) {
    engine::Camera& cam = *ctx_.cameraSaves[k];
    bool isBlank = false;
    cairo_surface_t* whole = render.WholePicture(cam, &isBlank);
    kept.push_back(whole != nullptr);
    if (!whole) {
      cam.RenderWhole();  // the whole picture, not only what changed since the camera looked
      whole = cam.targetTexture()->surface();
      cairo_surface_flush(whole);
      isBlank = cam.targetTexture()->showsNothing();
    }
    layerPictures.push_back(whole);
    blank.push_back(isBlank);
  }
  if (!ec) ec = StartWrite(page, pageNum, layerPictures, kept, blank);
  if (ec) {
    // Nothing is lost: no old file was replaced, and the page stays live with every element,
    // marked changed, where it stood.
    page.container()->set_position(stoodAt);
    page.container()->SetActive(wasActive);
    ctx_.isSaveingPage = false;
    cur_saveing_page = -1;
    StoreFailed(ec, pageNum, false);
    co_await engine::NextFrame{};
    co_return;
  }
  // A layer counts as written once everything was (a write that fails in the background brings
  // the page back marked changed).
  for (int k = 0; k < int(page.layers.size()); ++k) ctx_.CleanLayer(pageNum, k);
  page.SetUpdate(false, -1);
  page.isEmpty = true;
  // The pictures now live in the folder only; the page keeps no scene objects.
  page.DropObjects(ctx_.scene());
  ctx_.isSaveingPage = false;
  cur_saveing_page = -1;
  co_await engine::NextFrame{};
}

std::error_code PageStore::StartWrite(PageObj& page, int pageNum,
                                      std::vector<cairo_surface_t*> pictures,
                                      std::vector<char> kept, std::vector<char> blank) {
  if (pictures.empty()) return std::make_error_code(std::errc::invalid_argument);
  std::vector<int> written;
  std::vector<std::string> names;
  for (int k = 0; k < int(pictures.size()); ++k) {
    if (!page.layers[size_t(k)].is_update) continue;
    written.push_back(k);
    names.push_back(page.layers[size_t(k)].picName);
  }
  names.push_back(page.picName);
  const fs::path thumbnailPath =
      pageNum == 0 ? ProjectFolder() / (ctx_.projectFileName + "_thumbnail.png") : fs::path();
  // A blank page (a fresh one, turned past) is no work a user could lose.
  const bool drawnOn =
      !page.elements.empty() || std::any_of(page.layers.begin(), page.layers.end(),
                                            [](const LayerObj& l) { return l.hasPicture(); });
  if (drawnOn) ++contentStores;
  std::error_code ec;
  savingFileName = page.picName;
  // Pages kept in memory after failed writes follow this one, when it is written.
  background_ = std::make_unique<BackgroundWrite>(
      &page, ProjectFolder(), std::move(pictures), std::move(kept), std::move(blank), written,
      names, thumbnailPath,
      std::vector<std::shared_ptr<const KeptPage>>(kept_.begin(), kept_.end()));
  // Written here and now unless the editor lets pages be written while it goes on.
  if (!writeInBackground) {
    ec = background_->Join();
    TakeUpRetries(*background_);
    const uint64_t id = background_->pageId;
    background_.reset();
    if (!ec) {
      storageFailingTold_ = false;
      Committed(id);
    }
  }
  savingFileName.clear();
  return ec;
}

bool PageStore::CheckpointPage(int pageNum) {
  if (writing() || pageNum < 0 || pageNum >= int(ctx_.PageList.size())) return false;
  FinishWrites();
  PageObj& page = *ctx_.PageList[size_t(pageNum)];
  if (page.isEmpty || !page.isUpdate || !page.container() || ctx_.isSaveingPage) return false;
  if (ctx_.projectFileName.empty() && ChooseProjectFolderName()) return false;
  if (!IsPlainFileName(ctx_.projectFileName)) return false;
  const engine::Vec3 stoodAt = page.container()->position();
  const bool wasActive = page.container()->activeSelf();
  EditorContext::MoveToSavePageCam(page);
  page.container()->SetActive(true);
  // The layers as the save cameras see them, copied: the page stays live and may be drawn on
  // while its copy is written.
  engine::RenderSystem& render = ctx_.engine().render();
  std::vector<cairo_surface_t*> copies;
  std::vector<char> kept, blank;
  for (int k = 0; k < int(page.layers.size()) && k < int(ctx_.cameraSaves.size()); ++k) {
    engine::Camera& cam = *ctx_.cameraSaves[k];
    bool isBlank = false;
    cairo_surface_t* whole = render.WholePicture(cam, &isBlank);
    if (!whole) {
      cam.RenderWhole();
      whole = cam.targetTexture()->surface();
      isBlank = cam.targetTexture()->showsNothing();
    }
    cairo_surface_flush(whole);
    const int w = cairo_image_surface_get_width(whole), h = cairo_image_surface_get_height(whole);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const int from = cairo_image_surface_get_stride(whole),
              to = cairo_image_surface_get_stride(copy);
    const uint8_t* src = cairo_image_surface_get_data(whole);
    uint8_t* dst = cairo_image_surface_get_data(copy);
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + size_t(y) * to, src + size_t(y) * from, size_t(w) * 4);
    cairo_surface_mark_dirty(copy);
    copies.push_back(copy);
    kept.push_back(1);
    blank.push_back(isBlank);
  }
  page.container()->set_position(stoodAt);
  page.container()->SetActive(wasActive);
  std::vector<int> layersWritten;
  for (int k = 0; k < int(copies.size()); ++k)
    if (page.layers[size_t(k)].is_update) layersWritten.push_back(k);
  const std::error_code ec = StartWrite(page, pageNum, copies, kept, blank);
  for (cairo_surface_t* c : copies) cairo_surface_destroy(c);  // the write holds its own
  if (ec) {
    StoreFailed(ec, pageNum, false);
    return false;
  }
  // What is drawn from now on marks the page changed again; a write that fails marks it too.
  for (int k : layersWritten) page.layers[size_t(k)].is_update = false;
  page.isUpdate = false;
  return true;
}

engine::Routine PageStore::StorePageAndWait(int i, bool* stored) {
  // A page to be written while an earlier one still is: the frames go on until it is, instead
  // of one frame waiting for the storage device. A page without changes writes nothing.
  const bool writes = i >= 0 && i < int(ctx_.PageList.size()) && !ctx_.PageList[i]->isEmpty &&
                      ctx_.PageList[i]->isUpdate;
  if (writes && writing()) co_await engine::WaitUntil{[this] { return !writing(); }};
  const int failuresBefore = pageStoreFailures;
  MovePageToHardware(i);
  auto settled = [&] {
    return i >= int(ctx_.PageList.size()) || ctx_.PageList[i]->isEmpty ||
           pageStoreFailures != failuresBefore;
  };
  co_await engine::WaitUntil(settled);
  if (stored) *stored = i < int(ctx_.PageList.size()) && ctx_.PageList[i]->isEmpty;
}

engine::Routine PageStore::StorePageAndCommit(int i, bool* stored) {
  const int failuresBefore = pageStoreFailures;
  bool away = false;
  co_await StorePageAndWait(i, &away);
  // A background write reports its failure only once it is finished: until then a page that
  // left the scene is not yet stored.
  if (writing()) co_await engine::WaitUntil{[this] { return !writing(); }};
  FinishWrites();
  if (stored) *stored = away && pageStoreFailures == failuresBefore;
}

std::unique_ptr<PageStore::PageRead> PageStore::BeginLoad(
    PageObj& page, int pageNum, const std::string& project,
    const std::vector<engine::Texture*>* into) {
  auto read = std::make_unique<PageRead>();
  read->page = &page;
  read->pageNum = pageNum;
  // A name that is not plain never becomes a path: the pictures then read as transparent.
  read->folderOk = IsPlainFileName(project);
  read->folder = fs::path(ctx_.gameInfo->storeRootFile) / project;
  for (const auto& k : kept_)
    if (k->pageId == page.id() && k->folder == read->folder) read->kept = k;
  if (!into) {
    PageContext pc = ctx_.pageContext();
    page.MakeObjects(pc);
  }
  // Inflated straight into the memory the layers are drawn from, four threads per layer, one
  // per quarter, all layers at once, each thread writing only its own quarter; then turned into
  // the drawing form where it lies. A stored page gave that memory back, so taking it again costs
  // page faults: the quarter threads take them as they write.
  for (size_t k = 0; k < page.layers.size(); ++k) {
    const LayerObj& layer = page.layers[k];
    engine::Texture& tex = into ? *(*into)[k] : *layer.texture;
    read->names.push_back(layer.picName);
    read->textures.push_back(&tex);
    // A read ahead maps its pictures' memory on its own thread (ReadQuarters): a mapping on the
    // main thread can wait there for the process's memory lock while other threads map or give
    // back picture memory.
    read->deCompressTextureBytes.push_back(
        {into ? nullptr : tex.BeginRawFill(), size_t(tex.width()) * tex.height() * 4});
  }
  const size_t n = page.layers.size() * kQuarterCount;
  read->errors.assign(n, std::make_error_code(std::errc::invalid_argument));
  read->results.assign(n, InflateResult::kCorrupt);
  // Quarters that read all clear (an empty layer, the empty part of a drawing) give their memory
  // back at once: the pages go back to the system's zero page.
  read->clear.assign(n, 1);
  return read;
}

void PageStore::ReadQuarters(PageRead& read) {
  for (size_t k = 0; k < read.textures.size(); ++k)
    if (!read.deCompressTextureBytes[k].data())
      read.deCompressTextureBytes[k] = {read.textures[k]->BeginRawFill(/*fresh=*/true),
                                        read.deCompressTextureBytes[k].size()};
  auto deCompressColor = [&read](size_t t) {
    const size_t layer = t / kQuarterCount;
    const int k = int(t % kQuarterCount);
    const auto bytes = read.deCompressTextureBytes[layer];
    const KeptFile* kept =
        read.kept ? read.kept->Find(QuarterFileName(read.names[layer], k)) : nullptr;
    if (kept) {
      read.errors[t] = {};
      read.results[t] = CompressHelper::InflateInto(kept->bytes, QuarterOf(bytes, k));
    } else {
      read.errors[t] = ReadQuarterFile(read.folder, read.names[layer], bytes, k, &read.results[t]);
    }
    const auto quarter =
        bytes.subspan(bytes.size() / kQuarterCount * k, bytes.size() / kQuarterCount);
    read.clear[t] = ForgetIfClear(quarter);
  };
  // Without a usable folder the pictures stay as they were taken: all clear.
  if ((read.folderOk || read.kept) && read.oneThread)
    for (size_t t = 0; t < read.errors.size(); ++t) deCompressColor(t);
  else if (read.folderOk || read.kept)
    engine::RunThreads(int(read.errors.size()), [&](int t) { deCompressColor(size_t(t)); });
  // Into the drawing form where it lies, here, beside the frames when this runs on a thread.
  for (size_t k = 0; k < read.textures.size(); ++k)
    if (!read.AllClear(k)) read.textures[k]->ConvertRawFill();
}

bool PageStore::FinishLoad(PageRead& read) {
  PageObj& page = *read.page;
  const size_t n = read.errors.size();
  bool clean = true;
  bool unreadable = false;  // a quarter missing, not a regular file, oversized or not deflate
  for (size_t t = 0; t < n; ++t) {
    if (!read.errors[t] && read.results[t] == InflateResult::kExact) continue;
    clean = false;
    unreadable |= read.errors[t] || read.results[t] == InflateResult::kCorrupt;
    const std::string quarter =
        QuarterFileName(read.names[t / kQuarterCount], int(t % kQuarterCount));
    if (read.errors[t])
      engine::Log("page %d: %s could not be read: %s", read.pageNum, quarter.c_str(),
                  read.errors[t].message().c_str());
    else
      engine::Log("page %d: %s is damaged", read.pageNum, quarter.c_str());
  }
  for (size_t k = 0; k < page.layers.size(); ++k) {
    engine::Texture& tex = *page.layers[k].texture;
    engine::Texture& filled = *read.textures[k];
    tex.filterMode = engine::FilterMode::Point;
    // A layer that reads all clear holds no picture at all.
    if (read.AllClear(k)) {
      tex.ReleasePixels();
    } else if (&filled != &tex) {
      // Read ahead into a picture of its own: the layer takes that picture, no copy.
      filled.FinishConvertedRawFill();
      tex.AdoptDrawingSurface(filled.CairoSurface());
    } else {
      tex.FinishConvertedRawFill();
    }
  }
  // A page of another screen size reads garbled but whole, and says nothing; missing or damaged
  // files are told (once per load), as the page shows transparent where they were.
  if (unreadable && ctx_.notices) ctx_.notices->ShowTip(TextOf(ctx_.engine(), kPageDamagedTip));
  page.SetUpdate(false, -1);
  page.MarkChanged();
  if (read.kept) {
    // Live again, it is no longer kept: the layers it could not write are changed, so that its
    // next store writes them.
    bool any = false;
    for (size_t k = 0; k < page.layers.size(); ++k)
      if (read.kept->Find(QuarterFileName(page.layers[k].picName, 0))) {
        page.SetUpdate(true, int(k));
        any = true;
      }
    if (!any) page.SetUpdate(true, -1);
    std::erase(kept_, read.kept);
  }
  page.container()->SetActive(false);
  page.isEmpty = false;
  filed_.insert(page.id());
  return clean;
}

bool PageStore::LoadPage(int pageNum) {
  TakeDoneWrites();
  if (pageNum < 0 || pageNum >= int(ctx_.PageList.size())) return false;
  PageObj& page = *ctx_.PageList[pageNum];
  // A page whose write failed in the background is live again already.
  if (!page.isEmpty) return true;
  // A page that comes back while its pictures are being written is taken from them: the same
  // pixels its files will hold. The write goes on.
  if (background_ && background_->page == &page) {
    PageContext pc = ctx_.pageContext();
    page.MakeObjects(pc);
    background_->GiveLayers(page);
    page.SetUpdate(false, -1);
    page.MarkChanged();  // its strokes are pixels of its layers now
    page.container()->SetActive(false);
    page.isEmpty = false;
    return true;
  }
  if (std::unique_ptr<ReadAhead> ahead = TakeReadAhead(page)) {
    // Read beside the frames already (a turn soon after the last one may still wait for it).
    ahead->job.Join();
    PageContext pc = ctx_.pageContext();
    page.MakeObjects(pc);
    ahead->read->page = &page;
    ahead->read->pageNum = pageNum;
    ++readAheadsTaken;
    return FinishLoad(*ahead->read);
  }
  std::unique_ptr<PageRead> read = BeginLoad(page, pageNum, ctx_.projectFileName);
  ReadQuarters(*read);
  return FinishLoad(*read);
}

void PageStore::RetireReadAhead(std::unique_ptr<ReadAhead> a) {
  if (a->job.done()) return;  // joined and freed here
  retired_.push_back(std::move(a));
}

void PageStore::DropReadAheads() {
  for (auto& a : ahead_) RetireReadAhead(std::move(a));
  ahead_.clear();
}

size_t PageStore::readAheadBytes() const {
  size_t n = 0;
  for (const auto& a : ahead_)
    for (const auto& t : a->pictures) n += size_t(t->width()) * t->height() * 4;
  return n;
}

std::unique_ptr<PageStore::ReadAhead> PageStore::TakeReadAhead(const PageObj& page) {
  auto it = std::find_if(ahead_.begin(), ahead_.end(),
                         [&](const auto& a) { return a->pageId == page.id(); });
  if (it == ahead_.end()) return nullptr;
  std::unique_ptr<ReadAhead> a = std::move(*it);
  ahead_.erase(it);
  const PageRead& r = *a->read;
  bool same = StillHolds(*a, page);
  if (same) {
    a->job.Join();
    // A file that went missing or changed while it was read (a page operation meanwhile) is
    // read again rather than trusted.
    for (size_t t = 0; same && t < r.errors.size(); ++t)
      same = !r.errors[t] && r.results[t] == InflateResult::kExact;
  }
  if (same) return a;
  RetireReadAhead(std::move(a));
  return nullptr;
}

bool PageStore::StillHolds(const ReadAhead& a, const PageObj& page) const {
  // Anything that could have made the files differ from what was read: the page changed (it is
  // loaded before it can be written again), another project, a write of it or bytes kept.
  const PageRead& r = *a.read;
  bool same = a.pageId == page.id() && a.changes == page.changes() && r.folder == ProjectFolder() &&
              !r.kept && !KeptFor(page.id()) && !(background_ && background_->page == &page) &&
              r.names.size() == page.layers.size();
  for (size_t k = 0; same && k < page.layers.size(); ++k)
    same = r.names[k] == page.layers[k].picName;
  return same;
}

bool PageStore::ReadyToPlace(int pageNum) const {
  if (pageNum < 0 || pageNum >= int(ctx_.PageList.size())) return true;
  const PageObj& page = *ctx_.PageList[size_t(pageNum)];
  if (!page.isEmpty || (background_ && background_->page == &page)) return true;
  // Where ReadAheadPages would start no read, LoadPage reads as it always did.
  if (!readAhead || KeptFor(page.id()) || !IsPlainFileName(ctx_.projectFileName)) return true;
  for (const auto& a : ahead_)
    if (StillHolds(*a, page)) return a->job.done();
  return false;
}

void PageStore::ReadAheadPages(const std::vector<int>& pageNums, bool urgent) {
  std::erase_if(retired_, [](const auto& a) { return a->job.done(); });
  heldBack_.clear();
  // What is asked for now replaces what was let go, and is kept for a while from now: a turn
  // by the keys, with no touch, must find its reads still there.
  aheadLetGo_.clear();
  idleSeconds_ = 0;
  std::vector<std::unique_ptr<ReadAhead>> keep;
  for (int i : pageNums) {
    if (!readAhead || i < 0 || i >= int(ctx_.PageList.size())) continue;
    PageObj& page = *ctx_.PageList[size_t(i)];
    // A page being written is taken from its write at once; once the write is in, it is read
    // ahead (PollWrites).
    if (page.isEmpty && background_ && background_->page == &page) {
      heldBack_.push_back({i, page.id()});
      continue;
    }
    auto it = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) {
      return a->pageId == page.id() && a->changes == page.changes();
    });
    if (it != ahead_.end()) {
      keep.push_back(std::move(*it));
      ahead_.erase(it);
    } else if (auto a = StartReadAhead(page, i, urgent)) {
      keep.push_back(std::move(a));
    }
  }
  DropReadAheads();
  ahead_ = std::move(keep);
}

std::unique_ptr<PageStore::ReadAhead> PageStore::StartReadAhead(PageObj& page, int pageNum,
                                                                bool urgent) {
  // Live pages need no read; one kept as bytes is read from those at once.
  if (!page.isEmpty || (background_ && background_->page == &page) || KeptFor(page.id()) ||
      !IsPlainFileName(ctx_.projectFileName))
    return nullptr;
  auto a = std::make_unique<ReadAhead>();
  a->pageId = page.id();
  a->changes = page.changes();
  const PageContext pc = ctx_.pageContext();
  std::vector<engine::Texture*> into;
  for (size_t k = 0; k < page.layers.size(); ++k) {
    a->pictures.push_back(std::make_unique<engine::Texture>(pc.width, pc.height));
    into.push_back(a->pictures.back().get());
  }
  a->read = BeginLoad(page, pageNum, ctx_.projectFileName, &into);
  a->read->page = nullptr;  // the page may go meanwhile: it is named again when taken
  a->read->oneThread = !urgent;
  PageRead* read = a->read.get();
  a->job.Start([read] { ReadQuarters(*read); });
  return a;
}

void PageStore::ReadAheadHeldBack() {
  std::vector<std::pair<int, uint64_t>> held = std::move(heldBack_);
  heldBack_.clear();
  for (auto [i, id] : held) {
    // Only while the page still stands where it was asked for.
    if (i >= int(ctx_.PageList.size()) || ctx_.PageList[size_t(i)]->id() != id) continue;
    if (auto a = StartReadAhead(*ctx_.PageList[size_t(i)], i)) ahead_.push_back(std::move(a));
  }
}

engine::Routine PageStore::LoadPagesOffFrame(std::vector<std::pair<PageObj*, int>> pages,
                                             std::string project) {
  std::vector<std::unique_ptr<PageRead>> reads;
  for (auto [page, num] : pages)
    if (page && page->isEmpty) reads.push_back(BeginLoad(*page, num, project));
  if (reads.empty()) co_return;
  // The reads' state is declared before the job, so that its thread is joined before it goes.
  engine::BackgroundJob job("loading pages");
  job.Start([&reads] {
    for (auto& r : reads) ReadQuarters(*r);
  });
  co_await engine::WaitUntil{[&job] { return job.done(); }};
  job.Join();
  for (auto& r : reads) FinishLoad(*r);
}

}  // namespace pomelu::projects
