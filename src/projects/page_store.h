// Storing and loading pages: a page leaves the scene as pictures in the project folder (each
// layer and the composite of both as four deflated quarter files, plus the thumbnail for page 0)
// and comes back as the pixels of its layer pictures. Only two pages are ever live; every other
// page lives in the folder alone and holds no pixel memory.
//
// Threads: the main thread; the quarter threads of a load, joined inside the call (or by the
// loading thread of LoadPagesOffFrame, and the read-ahead's thread, joined before what it fills
// goes); and a store's
// write (see page_store.cpp), joined inside the call or, with writeInBackground, later.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/render/texture.h"
#include "engine/time/routine.h"
#include "format/project_files.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore {
 public:
  // The key of the tip shown when a page cannot be written.
  static constexpr const char* kPageStoreFailedTip = "pageStoreFailed";
  // The key of the tip shown when a page is loaded from files that are missing or cannot be
  // read.
  static constexpr const char* kPageDamagedTip = "pageDamaged";
  // The key of the tip shown once when pages cannot be written and are kept in memory instead.
  static constexpr const char* kPagesKeptTip = "pagesKeptInMemory";

  // A page whose files could not be written in the background, kept as the files' bytes (a few
  // tens of KB where its pictures would take megabytes) until a later write succeeds.
  struct KeptFile {
    std::string name;  // in the folder
    std::vector<uint8_t> bytes;
  };
  struct KeptPage {
    uint64_t pageId = 0;  // PageObj::id()
    std::filesystem::path folder;
    std::vector<KeptFile> files;
    const KeptFile* Find(const std::string& name) const {
      for (const KeptFile& f : files)
        if (f.name == name) return &f;
      return nullptr;
    }
  };

  explicit PageStore(EditorContext& ctx);
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // Whether a stored page's files are written while the editor goes on (the page leaves the
  // scene at once either way): the editor's own setting, so that a page turn after drawing never
  // waits for the storage device. Off, every store writes its files before it returns.
  bool writeInBackground = false;
  // Returns once the files of a page written in the background are in place. A write that failed
  // keeps its page out of the scene as its files' bytes in memory (KeptPage; should they not all
  // be made, it brings the page back live, out of sight, marked changed) and tells the user,
  // once while the storage keeps failing. Every later write, and WriteKeptPages, writes the kept
  // pages too; a kept page that is loaded comes back live from its bytes, marked changed. Every
  // reader of the folder's pictures calls it first (through ctx.finishPageWrites elsewhere).
  void FinishWrites();
  // Writes every page kept in memory (waiting frame by frame for the write); `*allWritten` (may be
  // null) is false when a page of the open project is still kept. A save calls it before its
  // table names the pages.
  engine::Routine WriteKeptPages(bool* allWritten);
  // The pages kept in memory and the bytes they hold.
  size_t keptPages() const { return kept_.size(); }
  uint64_t keptBytes() const;
  // Once a frame: finishes a background write that is done. After kReadAheadIdleSeconds without
  // a finger, pen or mouse button down and without a read asked for, the pages read ahead are
  // let go (their pictures go back to the system) and read again at the next press, before the
  // release that turns: the editor left alone holds no more than before the reads ahead.
  void PollWrites();
  static constexpr double kReadAheadIdleSeconds = 2.0;
  // A background write is under way (routines wait for it frame by frame instead of blocking).
  bool writing() const;

  // Start-up and a new project: a fresh project folder name into projectFileName (logged). The
  // folder itself is made by the first page write (or the save) that puts a file into it.
  std::error_code ChooseProjectFolderName();
  // A fresh project folder under the storage root, made now, into projectFileName (logged): the
  // target of a conversion.
  std::error_code PrepareProjectFolder();
  // The same in two halves, for a preparation made on another thread: the fresh folder's name
  // as the clock gives it now (main thread), and the outcome of claiming it (SaveFolder::
  // ClaimFolder, any thread) taken into projectFileName and logged (main thread).
  std::string FreshFolderName();
  void FolderPrepared(std::error_code ec, const std::string& name);
  // The project folder `folder` under the storage root exists (made if missing); false for a
  // name that is not a plain file name or a folder that cannot be made.
  bool PrepareProjectFolderFor(const std::string& folder);
  // root/projectFileName.
  std::filesystem::path ProjectFolder() const;
  // Puts page `idx_savePage` away: a changed page is written (SavePage); an unchanged one only
  // leaves the scene. Either way it holds no pixel memory afterwards. A failed write leaves the
  // page live and untouched (one that fails in the background brings it back live, its strokes
  // as pixels), and tells the user.
  void MovePageToHardware(int idx_savePage);
  // Stores one page: renders each layer through its save camera, writes the changed layers, the
  // composite of both layers and (page 0) the thumbnail, then clears the page from the scene.
  // Everything but the final one-frame wait runs in the call that starts it; with
  // writeInBackground the files follow on the write thread (FinishWrites).
  engine::Routine SavePage(int pageNum);
  // Writes the changes of live page `pageNum` to its files while it stays live and editable,
  // with its strokes and history (the pixels are copied first, so drawing on meanwhile changes
  // nothing the write reads): what a kill would otherwise lose. False when nothing was started
  // (an earlier write still runs, the page is stored or unchanged).
  bool CheckpointPage(int pageNum);
  // Whether the pictures of `page` are in the folder (stored, or written since it was last
  // loaded), as its last store left them.
  bool HasFiles(const PageObj& page) const;
  // Called on the main thread each time a page's files are committed (a store or a checkpoint).
  std::function<void()> onStored;
  // How many writes of pages with drawing on them were started: a save compares it.
  int contentStores = 0;
  // MovePageToHardware, then waits until page `i` is stored or its store has failed; `*stored`
  // (may be null) tells which. For routines that must not go on before the page is away.
  // `*stored` says the page left the scene: with writeInBackground its files may still follow.
  engine::Routine StorePageAndWait(int i, bool* stored);
  // StorePageAndWait, then waits (frame by frame) until the page's files are committed or their
  // write has failed; `*stored` is true only when every file of the page is in place. For a save,
  // which must not name a picture in its table that is not in its file.
  engine::Routine StorePageAndCommit(int i, bool* stored);
  // Writes the picture in `renderTexture` as four quarter files named after `picName`, one
  // compression thread per quarter, all joined before it returns.
  std::error_code SaveRenderTextureDirect(const engine::RenderTarget& renderTexture,
                                          const std::string& picName);
  // SaveRenderTextureDirect in two parts, so that the files are written beside the frames: this
  // part (main thread) flushes the picture and returns the writing, which any one thread may run
  // while nothing draws into `renderTexture` and the store writes nothing else.
  std::function<std::error_code()> SaveRenderTextureLater(const engine::RenderTarget& renderTexture,
                                                          const std::string& picName);
  // Composes layer 1 over layer 0, as the save cameras rendered them, into the target of
  // cameraSaveAllLayers (a page store composes the rows it writes itself).
  void RenderAllLayersComposite();
  // The 150 × 75 PNG thumbnail of the picture in `rt`, written to `path`.
  std::error_code CreateThumbnail(const engine::RenderTarget& rt,
                                  const std::filesystem::path& path);
  // CreateThumbnail in two parts, as SaveRenderTextureLater.
  std::function<std::error_code()> CreateThumbnailLater(const engine::RenderTarget& rt,
                                                        std::filesystem::path path);
  // Reads every layer picture of page `pageNum` from its quarter files (four inflation threads
  // per layer, joined before it returns), marks the page live and leaves its container hidden.
  // Missing or damaged quarters read as transparent, and a tip tells of them; false when any was.
  // A page whose pictures are being written in the background is taken from those pictures.
  bool LoadPage(int pageNum);
  // LoadPage for pages not yet in the project's list (an opening's: each with the place it will
  // have, and the project's folder name), the files read on a thread of their own while the
  // frames go on: each page that is stored comes back live and hidden when the routine ends.
  // The pages must outlive the routine.
  engine::Routine LoadPagesOffFrame(std::vector<std::pair<PageObj*, int>> pages,
                                    std::string project);
  // Reads the stored pages among `pageNums` (places in the project's list) into pictures of
  // their own on a thread beside the frames, so that a page turn that brings one of them in only
  // places pictures already decoded instead of reading them inside its frame. Reads of other
  // pages are dropped. A read is taken by LoadPage only while it still holds what the page's
  // files hold: the same page (its id), unchanged since (its change counter: a page is loaded
  // before anything can write it again), the same folder, no write of it under way or kept; any
  // other read is read afresh. Costs the pictures of at most the pages named.
  // `urgent`: the reads are for a turn that waits for them (PageNavigator holds it until they
  // are in), so their quarters are read on a thread each instead of on the one reading thread.
  void ReadAheadPages(const std::vector<int>& pageNums, bool urgent = false);
  void DropReadAheads();
  // Whether LoadPage(pageNum) would only place pictures already decoded, with no file read in
  // the frame: the page is live, is taken from its write under way, or has a read ahead that is
  // in and still holds what its files hold (as LoadPage takes it). Also true where no read can
  // be made ahead (read-ahead off, a page kept as bytes, a folder name that is not plain, a place
  // out of the list): those are loaded as they always were.
  bool ReadyToPlace(int pageNum) const;
  // Whether a page turn may read ahead (on by default; off for comparing with pages read fresh).
  bool readAhead = true;
  // Pages LoadPage took from a read-ahead, and the bytes its pictures hold now.
  int readAheadsTaken = 0;
  size_t readAheadBytes() const;
  // One file of the open project (see project_files.h).
  std::error_code SaveBytesToProjectFile(std::span<const uint8_t> bytes, const std::string& fn);
  std::optional<std::vector<uint8_t>> LoadFile(const std::string& fn);

  // Names fresh project folders under the storage root; made when the folder is first prepared.
  std::unique_ptr<SaveFolder> saveFolder;
  // The moment saveFolder names folders after; empty: the device's clock. A headless run gives
  // its engine time, so that a script names its projects the same way every time.
  SaveFolder::Clock folderClock;
  // Picture name of the picture being written; empty when none.
  std::string savingFileName;
  // The page being written, or -1.
  int cur_saveing_page = -1;
  // The last failed page store and how many have failed so far, so that routines waiting for a
  // page to be stored (the page window, saving) can tell a failure from a slow store.
  std::error_code lastPageStoreError;
  int pageStoreFailures = 0;

 private:
  class BackgroundWrite;
  // LoadPage in three parts: the layers' memory taken (main thread), the quarters read and
  // inflated into it (any thread, joining its own quarter threads), the outcome taken in (main
  // thread).
  struct PageRead;
  // `into`: pictures of the read's own to fill instead of the page's layers (a read ahead, which
  // leaves the page as it is); null: the page gets its scene objects and its layers are filled.
  std::unique_ptr<PageRead> BeginLoad(PageObj& page, int pageNum, const std::string& project,
                                      const std::vector<engine::Texture*>* into = nullptr);
  static void ReadQuarters(PageRead& read);
  bool FinishLoad(PageRead& read);
  // A page read ahead, and those dropped while their thread still ran (gone once it ended).
  struct ReadAhead;
  std::vector<std::unique_ptr<ReadAhead>> ahead_;
  std::vector<std::unique_ptr<ReadAhead>> retired_;
  void RetireReadAhead(std::unique_ptr<ReadAhead> a);
  // The read of a stored page started (null when it needs none or cannot have one).
  std::unique_ptr<ReadAhead> StartReadAhead(PageObj& page, int pageNum, bool urgent = false);
  // Whether `a` still holds what `page`'s files hold, as far as can be told before its thread is
  // joined (the quarters' own outcome is looked at once it is).
  bool StillHolds(const ReadAhead& a, const PageObj& page) const;
  // Pages asked for while their write ran (place, id), read ahead once it is in.
  std::vector<std::pair<int, uint64_t>> heldBack_;
  // PollWrites without the idle reads: the write that is done taken in, held-back reads started.
  void TakeDoneWrites();
  // Seconds since the last touch, and the pages (ids) read ahead that were let go meanwhile.
  double idleSeconds_ = 0;
  std::vector<uint64_t> aheadLetGo_;
  void ReadAheadHeldBack();
  // The read ahead of `page` (at `pageNum`), taken out, when it still holds the page's files;
  // drops a stale one.
  std::unique_ptr<ReadAhead> TakeReadAhead(const PageObj& page);
  // Counts and tells a failed store (of `pageNum`, -1 when written in the background);
  // `keptInMemory`: the page is kept as its files' bytes.
  void StoreFailed(std::error_code ec, int pageNum, bool keptInMemory);
  // After a write is joined: the kept pages it wrote are kept no longer.
  void TakeUpRetries(const BackgroundWrite& write);
  // The kept page of the open project with this id, or null.
  std::shared_ptr<const KeptPage> KeptFor(uint64_t pageId) const;

  // A write of page `page` whose files are committed.
  void Committed(uint64_t pageId);
  // Starts the write of `page`'s layer pictures (see SavePage); its error when it was written at
  // once and failed.
  std::error_code StartWrite(PageObj& page, int pageNum, std::vector<cairo_surface_t*> pictures,
                             std::vector<char> kept, std::vector<char> blank);

  EditorContext& ctx_;
  std::unique_ptr<BackgroundWrite> background_;
  // Read by the write threads through their own shared copies; changed on the main thread only.
  std::vector<std::shared_ptr<const KeptPage>> kept_;
  bool storageFailingTold_ = false;
  std::set<uint64_t> filed_;  // ids of live pages whose files hold their last store
};

}  // namespace pomelu::projects
