// A whole editor on a small headless screen with a fresh storage root, for scene tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/painter_internals.h"
#include "app/scene_setup.h"
#include "engine/frontend/headless.h"
#include "engine/testing/temp_dir.h"

namespace pomelu::testing {

using ::engine::testing::TempDir;

struct Editor {
  // Unless `firstStart` is set, the editor starts as after its first start (no tutorial
  // question).
  explicit Editor(int width = 120, int height = 240, std::string deviceModel = "desktop",
                  std::string systemLanguage = "English", bool firstStart = false);
  TempDir root;
  std::unique_ptr<engine::Engine> engine;
  EditorScene scene;
  std::unique_ptr<engine::HeadlessDriver> driver;
  Painter& painter() { return *scene.painter; }
  PageObj& page() { return *Inside(*scene.painter).ctx.currentPage; }
  State state() { return scene.painter->state(); }
  // Pixels of the render target of layer `layer` of the current page (camera 2 × layer).
  engine::Color32 LayerPixel(int layer, int x, int y);
  // Counts pixels of the layer target whose alpha is above `minAlpha`.
  int CountInked(int layer, int minAlpha = 0);
};

// The editor's subsystems (see painter_internals.h).
inline PainterInternals Inside(Editor& ed) {
  return Inside(ed.painter());
}

// A straight stroke between two screen points on layer `layer` of the current page (-1: its
// current layer), `width` world units wide, added the way the tools add their elements: next in
// the page's drawing order and listed on the page and the layer (which are marked changed).
engine::ObjectRef AddStroke(Editor& ed, engine::Vec2 a, engine::Vec2 b,
                            engine::Color color = {1, 0, 0, 1}, float width = 0.1f,
                            int layer = -1);

// The text of `key` in the table of the editor's language; empty (and a test failure) when the
// table has no such key.
std::string TableText(Editor& ed, const std::string& key);

// The tip is shown and reads `text`: line breaks and blanks are not compared, since the tip
// wraps a long text to the screen at a blank or between two characters.
::testing::AssertionResult TipReads(Editor& ed, const std::string& text);

}  // namespace pomelu::testing
