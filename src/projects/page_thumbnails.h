// Small pictures of the pages for the page strip, made once per page and kept by picture name.
// A stored page's thumbnail is shrunk from its composite's quarter files; a live page's from the
// views that show it. Making one reads or shrinks a whole page, so the strip makes at most one a
// frame and finds the others already made. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "model/editor_context.h"

namespace pomelu::projects {

class PageStore;

class PageThumbnails {
 public:
  // A thumbnail is the page shrunk this many times each way.
  static constexpr int kShrink = 16;
  // At most this many are kept (about 18 MB at 1080 × 2160); making one more lets the one used
  // longest ago go, so that scrolling through 10,000 pages does not keep them all.
  size_t maxKept = 512;

  PageThumbnails(EditorContext& ctx, PageStore& store) : ctx_(ctx), store_(store) {}

  // The kept thumbnail of page `i`, or null when it is not made yet (reads nothing).
  std::shared_ptr<engine::Texture> Find(int i) const;
  // The thumbnail of page `i`, made now when it is not kept yet; null for no such page, and
  // while a page is being written (its files are read once they are whole).
  std::shared_ptr<engine::Texture> Make(int i);
  // Makes page `i`'s thumbnail anew from what shows it now (after a page was drawn on).
  void Forget(int i);
  void Clear() { cache_.clear(); }
  size_t size() const { return cache_.size(); }
  int width() const;
  int height() const;

 private:
  std::shared_ptr<engine::Texture> FromViews(int i) const;
  std::shared_ptr<engine::Texture> FromFiles(const PageObj& page) const;

  EditorContext& ctx_;
  PageStore& store_;
  std::string project_;  // the project the kept thumbnails belong to
  struct Kept {
    std::shared_ptr<engine::Texture> picture;
    mutable uint64_t used = 0;
  };
  std::map<std::string, Kept> cache_;
  mutable uint64_t uses_ = 0;
};

}  // namespace pomelu::projects
