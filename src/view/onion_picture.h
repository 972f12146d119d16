// The onion skin's pictures as plain code: a stored page's composite made small (its coverage),
// the small pictures of several pages tinted and laid over each other, and the making of what the
// screen shows from them (OnionBuild), which runs on a worker so that a page turn never reads,
// shrinks or composes in a frame; at the start-up view it also tints the page behind the current
// one into the screen-sized picture, from copies of that page's layer pictures.
//
// Threads: the functions are reentrant (ComposeOnion and ComposeOnionArgb lay bands of rows on
// threads of their own, joined before they return). An OnionBuild is filled in by one thread,
// run by one other (the worker) and read back by the first once the worker is done.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/texture.h"

namespace pomelu::view {

// A stored page's composite, made small: its coverage (alpha), row 0 at the bottom.
struct OnionPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// The composite `pixels` (width × height, straight RGBA, row 0 at the bottom) made `factor`
// times smaller each way: each small pixel keeps the mean coverage of its block.
OnionPicture ShrinkCoverage(const std::vector<engine::Color32>& pixels, int width, int height,
                            int factor);

// One page to lay into the onion picture: its coverage and the colour it shows in (alpha: its
// faintness). Pages are laid in the order given, each over the ones before.
struct OnionLayer {
  const OnionPicture* picture = nullptr;
  engine::Color color;
};
// Lays `layers` (all of one size) over each other into straight RGBA pixels, row 0 at the bottom.
std::vector<engine::Color32> ComposeOnion(const std::vector<OnionLayer>& layers, int width,
                                          int height);
// The same pixels premultiplied, as a drawing surface holds them: ARGB32 words, top row first,
// rows `stride` bytes apart in `argb`.
void ComposeOnionArgb(const std::vector<OnionLayer>& layers, int width, int height, uint8_t* argb,
                      int stride);

// One making of the onion picture on a worker: the stored pages not kept yet are read and made
// small, all of them are laid into the small picture (premultiplied, the page's size divided by
// `shrink`), and, when asked, the screen-sized picture of the paper with the small picture drawn
// over it exactly as the screen draws it, and the page behind tinted over that as its views
// would: shown pixel for pixel, it spares the frame a screen-sized scaled drawing and the tints.
struct OnionBuild {
  struct Page {
    // The page's small picture when kept; null: read `picName` from `folder`.
    std::shared_ptr<const OnionPicture> picture;
    std::filesystem::path folder;
    std::string picName;
    engine::Color color;  // its tint, alpha its faintness
  };
  int width = 0, height = 0;  // the page's
  int shrink = 2;
  std::vector<Page> pages;  // laid in this order, each over the ones before

  // The screen-sized picture: the paper's colour (opaque) under the small picture stretched over
  // `rect` (local units) through `toDevice`, on a screen of screenWidth × screenHeight.
  bool makeScreenPicture = false;
  engine::Color paper;
  engine::Affine2 toDevice;
  engine::Box rect;
  int screenWidth = 0, screenHeight = 0;
  // The page behind the current one, laid over the screen-sized picture as its layer views tint
  // it on the screen, in this order: copies of the views' pictures (the build's own, given back
  // to the taker with the results), each with its view's mapping, filter, tint and faintness.
  struct Behind {
    cairo_surface_t* picture = nullptr;  // ARGB32, premultiplied
    int width = 0, height = 0;
    engine::Affine2 toDevice;
    engine::Box rect;
    engine::FilterMode filter = engine::FilterMode::Point;
    engine::Color color;
    float alpha = 0;
  };
  std::vector<Behind> behind;

  // Pictures no longer shown, given to the build: taken again as its own when they have the
  // size (a spare: no fresh memory on every turn), let go of on the worker otherwise.
  cairo_surface_t* spareSmall = nullptr;
  cairo_surface_t* spareScreen = nullptr;

  // ----- results, once run -----
  // Per page, the small picture read for it (null for the pages that had one).
  std::vector<std::shared_ptr<const OnionPicture>> read;
  // The small picture (ARGB32, premultiplied) and the screen-sized one (RGB24, opaque; null
  // unless asked): each referenced once by the build, for its taker.
  cairo_surface_t* small = nullptr;
  cairo_surface_t* screen = nullptr;

  OnionBuild() = default;
  ~OnionBuild();
  OnionBuild(const OnionBuild&) = delete;
  OnionBuild& operator=(const OnionBuild&) = delete;

  // Does the work. Files that cannot be read show what could be read (missing parts are clear).
  void Run();
};

}  // namespace pomelu::view
