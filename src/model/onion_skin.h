// How the pages around the current one show behind it. Off, the canvas shows the one page before
// the current one, untinted, at kPreviousPageFaintness. On, up to three pages before and three
// after show, the pages before in a reddish and the pages after in a greenish tint, each fainter
// the further it stands from the current page. Plain data, main thread only.
#pragma once

#include <algorithm>

#include "engine/base/color.h"

namespace pomelu {

// Faintness of the page just before the current one, as the canvas shows it.
inline constexpr float kPreviousPageFaintness = 0.3f;

struct OnionSkin {
  static constexpr int kMaxPages = 3;
  static constexpr engine::Color kBeforeTint{0.86f, 0.16f, 0.14f, 1};
  static constexpr engine::Color kAfterTint{0.12f, 0.62f, 0.22f, 1};

  bool on = false;  // off: the one untinted page before
  int before = 1;   // pages before the current one, 0..kMaxPages (while on)
  int after = 1;    // pages after the current one, 0..kMaxPages (while on)

  int PagesBefore() const { return on ? std::clamp(before, 0, kMaxPages) : 1; }
  int PagesAfter() const { return on ? std::clamp(after, 0, kMaxPages) : 0; }
  bool Tinted() const { return on; }
  // Faintness of a page `distance` pages (1..kMaxPages) away: the nearest at the faintness of
  // the previous page, each further one at about three quarters of the one before.
  static float Faintness(int distance) {
    float a = kPreviousPageFaintness;
    for (int d = 1; d < distance; ++d) a *= 0.72f;
    return a;
  }
  // The colour a page `distance` pages away is shown in (before: distance < 0): its alpha is its
  // faintness; untinted pages keep their own colours (white, multiplying nothing).
  engine::Color ColorOf(int distance) const {
    const int d = distance < 0 ? -distance : distance;
    engine::Color c = !Tinted()      ? engine::Color{1, 1, 1, 1}
                      : distance < 0 ? kBeforeTint
                                     : kAfterTint;
    c.a = Faintness(d);
    return c;
  }
};

}  // namespace pomelu
