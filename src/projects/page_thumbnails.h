// Small pictures of the pages for the page strip, kept by picture name. A stored page's thumbnail
// is shrunk from its composite's quarter files; a live page's from the views that show it. Each
// remembers the page (by its id) and the page's change counter it was made at, and counts as
// fresh only while both still hold: any drawing, undo, fill, load, store or move of the page makes
// it stale, and so does another page (or the same name after an open) in its place. A stale one
// is still given out to show until its page can be shrunk anew: from the views only once they
// have drawn what the page holds (a frame after it last changed there), from the files only while
// no write is under way. Making one reads or shrinks a whole page, so the strip makes at most one
// a frame; a stored page's files are read and shrunk on a thread of their own, one page at a
// time, and its thumbnail is there from a later frame on (the main thread never waits for the
// disk). Main thread, and the reading thread (engine::BackgroundJob), which touches only its own
// request and result and is joined before the thumbnails go.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "engine/platform/background_job.h"
#include "engine/render/texture.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore;

class PageThumbnails {
 public:
  // A thumbnail is the page shrunk this many times each way.
  static constexpr int kShrink = 16;
  // At most this many are kept (36 KB each at 1080 × 2160); making one more lets the one used
  // longest ago go, so that scrolling through 10,000 pages does not keep them all. The strip
  // sets it from how many it shows at once (FitTo); until then, a strip's worth at the
  // narrowest thumbnails.
  size_t maxKept = 3 * 9;
  // Keeps what a strip showing `shownAtOnce` thumbnails needs: those in view and a view's worth
  // on either side, so that scrolling back and forth a little reads no page again.
  void FitTo(int shownAtOnce) { maxKept = 3 * size_t(std::max(1, shownAtOnce)); }

  PageThumbnails(EditorContext& ctx, PageStore& store) : ctx_(ctx), store_(store) {}

  // The kept thumbnail of page `i` when it is fresh, or null (reads nothing).
  std::shared_ptr<engine::Texture> Find(int i) const;
  // The kept thumbnail of page `i`, fresh or stale, or null (reads nothing): what to show while
  // a fresh one cannot be made yet.
  std::shared_ptr<engine::Texture> FindAny(int i) const;
  // The fresh thumbnail of page `i`, made now when the kept one is stale or missing; null for no
  // such page and while it cannot be made truly yet (its view has not drawn its last change, a
  // page is being written, or its files are being read: then it is there in a later frame).
  std::shared_ptr<engine::Texture> Make(int i);
  // Makes page `i`'s thumbnail anew from what shows it now (after a page was drawn on).
  void Forget(int i);
  void Clear() { cache_.clear(); }
  // A stored page's files are being read for its thumbnail.
  bool reading() const { return read_.active; }
  size_t size() const { return cache_.size(); }
  int width() const;
  int height() const;

 private:
  std::shared_ptr<engine::Texture> FromViews(int i) const;
  // Shrinks the stored page's composite into `out` (w × h); on the reading thread.
  static void FromFiles(const std::filesystem::path& folder, const std::string& picName, int pw,
                        int ph, int w, int h, std::vector<engine::Color32>& out);
  // Keeps the thumbnail the reading thread made, once it is done.
  void TakeRead();
  void Keep(const std::string& picName, std::shared_ptr<engine::Texture> picture, uint64_t page,
            uint64_t changes);

  EditorContext& ctx_;
  PageStore& store_;
  std::string project_;  // the project the kept thumbnails belong to
  struct Kept {
    std::shared_ptr<engine::Texture> picture;
    uint64_t page = 0, changes = 0;  // what it shows: that page as it was at that count
    mutable uint64_t used = 0;
  };
  bool Fresh(const Kept& k, const PageObj& page) const {
    return k.page == page.id() && k.changes == page.changes();
  }
  // What each view (the current page's, the page before's) showed when last asked, and in which
  // frame: a view draws at the end of the frame, so its pixels are the page's only from a later
  // frame on.
  struct Seen {
    uint64_t page = 0, changes = 0;
    int64_t frame = -1;
  };
  mutable Seen seen_[2];
  std::map<std::string, Kept> cache_;
  mutable uint64_t uses_ = 0;
  // The stored page being read on the reading thread: what was asked (the page as it was then)
  // and the pixels made. Written by the main thread before the read starts, by the reading
  // thread until it is done.
  struct Read {
    bool active = false;
    std::string project, picName;
    uint64_t page = 0, changes = 0;
    std::vector<engine::Color32> pixels;
  } read_;
  engine::BackgroundJob reader_{"page thumbnail"};  // last: joined before the rest goes
};

}  // namespace pomelu::projects
