// The read-only views through which the interface follows the editor: each is a handful of const
// questions over one subsystem, named after what a button, a label or a window asks ("which
// colour do the swatches set now", "does a play run", "can the page undo"). The interface never
// sees the subsystem objects themselves, so that what it can read is written down here and what
// it can change goes through Painter's operations. Painter holds one of each. Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stack>
#include <string>
#include <vector>

#include "drawing/pen_state.h"
#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "import/import_folder.h"
#include "model/editor_context.h"
#include "playback/gif_export.h"
#include "playback/playback.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"
#include "selection/select_tool.h"

namespace pomelu {

// The pen: the colour, the widths, the eraser, the custom colours.
class PenView {
 public:
  PenView(const EditorContext& ctx, const drawing::PenState& pen) : ctx_(ctx), pen_(pen) {}
  // The colour the swatches set now: the bucket's while it is the tool, the line's otherwise.
  engine::Color color() const { return pen_.ChosenColor(ctx_.states.Tool()); }
  float width() const { return pen_.line_width; }
  float eraserWidth() const { return pen_.eraser_width; }
  // The pen-size slider's position.
  float sliderValue() const { return pen_.scrollbar_value; }
  // The eraser is switched on (the pen is kept aside).
  bool eraserOn() const { return pen_.erase_flag; }
  // Strokes follow the pressure of a finger or pen that reports one.
  bool pressureOn() const { return pen_.usePressure; }
  // The widest gap in the line the bucket closes (0: none).
  int fillGapClose() const { return pen_.fillGapClose; }
  // The eraser is what the canvas tool draws with now.
  bool eraserInUse() const { return pen_.EraserInUse(ctx_.states.Tool()); }
  size_t customColorCount() const { return pen_.custom_color_queue.size(); }
  // Newest on top.
  std::stack<engine::Color32> customColors() const { return pen_.GetCustomColor32Stack(); }

 private:
  const EditorContext& ctx_;
  const drawing::PenState& pen_;
};

// Play and export.
class PlaybackView {
 public:
  PlaybackView(const EditorContext& ctx, const playback::Playback& play,
               const playback::GifExport& exporter)
      : ctx_(ctx), play_(play), exporter_(exporter) {}
  // The play canvas is up (the play button shows "stop", the play-hidden controls hide).
  bool shown() const { return play_.playShown; }
  // A play runs: page operations and the export wait.
  bool playing() const { return ctx_.play_flag; }
  bool exportBusy() const { return exporter_.busy(); }
  // The kind of the last export, GIF or MP4.
  playback::ExportKind exportKind() const { return exporter_.kind; }
  // The frame count of an export under way ("" when none runs).
  std::string exportProgress() const { return exporter_.ProgressText(); }
  // The share of the pages encoded (0 … 1) while an export encodes; negative otherwise.
  float exportFraction() const { return exporter_.ProgressFraction(); }
  // The key of the record button's text.
  const std::string& recLabel() const { return play_.recLabel; }
  // Milliseconds a page shows in a play (the play-speed window sets it).
  int interval() const { return play_.interval; }

 private:
  const EditorContext& ctx_;
  const playback::Playback& play_;
  const playback::GifExport& exporter_;
};

// The pages: which one is current, how many there are, what undo and redo would do, whether one
// is written.
class PageView {
 public:
  PageView(const EditorContext& ctx, const projects::PageStore& store,
           const projects::PageNavigator& pages)
      : ctx_(ctx), store_(store), pages_(pages) {}
  int current() const { return ctx_.cur_p; }
  int count() const { return int(ctx_.PageList.size()); }
  // Null before the first frame.
  const PageObj* currentPage() const { return ctx_.currentPage; }
  // Page `i` (null for no page there).
  const PageObj* page(int i) const {
    return i >= 0 && i < count() ? ctx_.PageList[size_t(i)].get() : nullptr;
  }
  // Undo and redo have something to take back or do again: a page operation right before, or a
  // step of the current page's own history.
  bool canUndo() const {
    return pages_.PageOperationToUndo() || (history() && history()->ToUndoCommandCount() > 0);
  }
  bool canRedo() const {
    return pages_.PageOperationToRedo() || (history() && history()->ToRedoCommandCount() > 0);
  }
  // A page is being written: reading pages from the folder waits.
  bool writing() const { return store_.writing() || ctx_.isSaveingPage; }
  // The canvas in pixels (0 before the first frame).
  int width() const { return ctx_.width; }
  int height() const { return ctx_.height; }
  // The page on the screen as the canvas is zoomed and panned now (screen pixels, bottom-left
  // origin); empty before the first frame.
  engine::Box screenRect() const {
    engine::Box b;
    if (!ctx_.canvasCamera) return b;
    for (const engine::Vec3& w : {ctx_.canvas_world_position_left_botom_point,
                                  ctx_.canvas_world_position_right_top_point}) {
      const engine::Vec3 p = ctx_.canvasCamera->WorldToScreenPoint(w);
      b.Add(p.x, p.y);
    }
    return b;
  }

 private:
  const CommandPool* history() const {
    return ctx_.currentPage ? ctx_.currentPage->commandPool.get() : nullptr;
  }
  const EditorContext& ctx_;
  const projects::PageStore& store_;
  const projects::PageNavigator& pages_;
};

// The Import window's list: the importable entries of the storage root's import folder (made
// on demand), listed on a thread of its own.
struct ImportList {
  bool listing = false;  // the folder is being listed
  bool failed = false;   // it could not be made or listed
  std::filesystem::path folder;
  std::vector<importing::ImportEntry> entries;
  uint64_t version = 0;  // counts the listings taken in
};

// The selection (rectangle or free-form) and its clipboard.
class SelectionView {
 public:
  SelectionView(const EditorContext& ctx, const selection::SelectTool& select)
      : ctx_(ctx), select_(select) {}
  // The selection is being made or a selected picture is held: its panel shows.
  bool open() const { return ctx_.gameState.state == State::select || select_.isSelected; }
  // The question "copy or cut" is up.
  bool askingCopyOrCut() const { return select_.copyOrCutAsked; }
  // The drag rectangle shows, from `rectangleStart()` to `pointer()` (screen pixels).
  bool draggingRectangle() const { return select_.drawRectangle; }
  engine::Vec2 rectangleStart() const { return select_.SelectStartScreenPosition; }
  engine::Vec2 pointer() const { return select_.PointerPosition(); }
  engine::Color rectangleColor() const { return select_.rectColor; }
  // Drags draw free-form paths; while one is drawn it shows dashed along `lassoPath()` (screen
  // pixels).
  bool lassoOn() const { return select_.lasso; }
  bool drawingLasso() const { return select_.drawLasso; }
  const std::vector<engine::Vec2>& lassoPath() const { return select_.lassoPath; }
  // The clipboard holds a copied layer: the copy button pastes.
  bool pasteReady() const { return select_.cpy_flag; }
  // The screen rectangle (pixels from the bottom left) of the selected picture, outlined while
  // copy or cut is asked; false without one.
  bool chosenRectangle(engine::Box& out) const {
    engine::SceneObject* sp = select_.currentSp.get();
    engine::Camera* cam = ctx_.currentCamera_();
    auto* r = sp ? sp->GetComponent<engine::Renderer>() : nullptr;
    if (!r || !cam) return false;
    const engine::Box b = r->WorldBounds();
    const float z = sp->position().z;
    const engine::Vec3 lo = cam->WorldToScreenPoint({float(b.x0), float(b.y0), z});
    const engine::Vec3 hi = cam->WorldToScreenPoint({float(b.x1), float(b.y1), z});
    out = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
    return true;
  }
  // The path of a free-form selection in screen pixels, outlined in place of the rectangle while
  // copy or cut is asked; false for a rectangle's selection.
  bool chosenPath(std::vector<engine::Vec2>& out) const {
    out.clear();
    engine::Camera* cam = ctx_.currentCamera_();
    engine::Camera* fixed = ctx_.current_fixed_camera();
    if (select_.chosenPath.empty() || !select_.currentSp || !cam || !fixed) return false;
    // Layer pixels to the world as the selection read them, then to the screen as it shows now.
    const engine::Vec3 G = fixed->ViewportToWorldPoint({0, 0, 1});
    const engine::Vec3 O = fixed->ViewportToWorldPoint({1, 1, 1});
    const float W = float(ctx_.width), H = float(ctx_.height);
    for (const engine::Vec2& q : select_.chosenPath) {
      const engine::Vec3 s =
          cam->WorldToScreenPoint({G.x + q.x / W * (O.x - G.x), G.y + q.y / H * (O.y - G.y), G.z});
      out.push_back({s.x, s.y});
    }
    return true;
  }

 private:
  const EditorContext& ctx_;
  const selection::SelectTool& select_;
};

// The project's sound: whether there is one, its settings, its length, and the clip the waveform
// strip draws (shared, so a background computation may keep it while the sound is replaced).
class SoundView {
 public:
  explicit SoundView(const EditorContext& ctx) : ctx_(ctx) {}
  bool has() const { return ctx_.sound.has(); }
  bool muted() const { return ctx_.sound.info.muted; }
  int offsetPages() const { return ctx_.sound.info.offsetPages; }
  double seconds() const { return has() ? ctx_.sound.clip->seconds() : 0; }
  std::shared_ptr<const sound::SoundClip> clip() const { return ctx_.sound.clip; }
  // Moves with every change of the sound or its settings.
  uint64_t changes() const { return ctx_.sound.changes; }

 private:
  const EditorContext& ctx_;
};

}  // namespace pomelu
