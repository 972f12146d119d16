// A small set of device rectangles that need redrawing, merged when it grows. Main thread only.
#pragma once

#include <vector>

#include "engine/base/math.h"

namespace engine {

class DirtyRegion {
 public:
  explicit DirtyRegion(int maxRects = 16) : max_rects_(maxRects) {}
  void SetBounds(IRect b) { bounds_ = b; }
  void Add(IRect r) {
    r = r.Intersect(bounds_);
    if (r.empty()) return;
    for (auto& e : rects_) {
      // Merge when the union wastes little; keeps the list short for scattered small changes.
      IRect u = e.Union(r);
      if (u.area() <= e.area() + r.area() + 4096) {
        e = u;
        Normalize();
        return;
      }
    }
    rects_.push_back(r);
    if (int(rects_.size()) > max_rects_) {
      IRect all;
      for (auto& e : rects_) all = all.Union(e);
      rects_ = {all};
    }
  }
  void AddAll() { rects_ = {bounds_}; }
  // Takes `r` out: what is left of each rectangle it cuts stays, in up to four pieces (bands
  // above and below it, and its sides within its rows).
  void Subtract(const IRect& r) {
    std::vector<IRect> kept;
    for (const IRect& e : rects_) {
      const IRect cut = e.Intersect(r);
      if (cut.empty()) {
        kept.push_back(e);
        continue;
      }
      const IRect pieces[] = {{e.x, e.y, e.w, cut.y - e.y},
                              {e.x, cut.bottom(), e.w, e.bottom() - cut.bottom()},
                              {e.x, cut.y, cut.x - e.x, cut.h},
                              {cut.right(), cut.y, e.right() - cut.right(), cut.h}};
      for (const IRect& piece : pieces)
        if (!piece.empty()) kept.push_back(piece);
    }
    rects_ = std::move(kept);
    if (int(rects_.size()) > max_rects_) {
      IRect all;
      for (auto& e : rects_) all = all.Union(e);
      rects_ = {all};
    }
  }
  bool empty() const { return rects_.empty(); }
  const std::vector<IRect>& rects() const { return rects_; }
  void Clear() { rects_.clear(); }
  IRect bounds() const { return bounds_; }

 private:
  // One merge can make two rectangles overlap; fold them until none does.
  void Normalize() {
    for (bool again = true; again;) {
      again = false;
      for (size_t i = 0; i < rects_.size() && !again; ++i)
        for (size_t j = i + 1; j < rects_.size(); ++j)
          if (rects_[i].Intersects(rects_[j])) {
            rects_[i] = rects_[i].Union(rects_[j]);
            rects_.erase(rects_.begin() + j);
            again = true;
            break;
          }
    }
  }
  std::vector<IRect> rects_;
  IRect bounds_;
  int max_rects_;
};

}  // namespace engine
