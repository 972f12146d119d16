// Draws what the cameras see into their targets, only where something changed: each frame the
// changed renderers and the areas left by removed ones become dirty rectangles of the cameras that
// see them; enabled cameras then redraw those rectangles by sorting order.
//
// Render groups (render_group.h) seen by a camera that keeps finished elements are drawn from a
// picture kept per view of the group: every member before the group's boundary in drawing order.
// A frame copies that picture and draws only the members from the boundary on; members that stop
// changing join the picture, and a change before the boundary redraws the picture there only. The
// picture lives in the group's own coordinates, so the group may move, or another camera may see
// it from the same relative view, without drawing its members again. A picture of a view made
// elsewhere with a new member drawn in (a fill's workers make the layer with the fill over it)
// may take the kept picture's place (AdoptPicture). Main thread only.
#pragma once

#include <cairo.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

class Behaviour;

class RenderSystem {
 public:
  explicit RenderSystem(Scene& scene) : scene_(scene) {}
  ~RenderSystem();
  // Turns the frame's changes into dirty areas of every camera (enabled or not) and of the kept
  // pictures of render groups.
  void ProcessChanges();
  // Redraws the dirty areas of every enabled camera with a target; runs OnPostRender hooks.
  void RenderCameras();
  void RenderCamera(Camera& cam);
  // Statistics of the last frame, for benchmarks and diagnostics.
  struct Stats {
    int camerasRendered = 0;
    long long pixelsRedrawn = 0;
    int renderersDrawn = 0;
    int picturesAdopted = 0;  // AdoptPicture's pictures taken as kept pictures
    // The work spent on views drawn anew after a zoom (DrawWork), showing them included.
    int newViewWork = 0;
  };
  const Stats& stats() const { return stats_; }
  // A new frame: the statistics and the frame's budget for drawing views anew start afresh.
  void ResetStats() {
    stats_ = {};
    work_left_ = kWorkPerFrame;
    ++stepped_;
  }
  // Pictures of render groups kept now, for tests and memory figures.
  int keptGroupPictures() const;
  // The whole of what `cam` (a camera that keeps finished elements) sees now, for its present
  // view, without drawing into its target: when it sees nothing but the members of one render
  // group, that group's kept picture for the view with every member drawn in (or the one picture
  // it would copy). A premultiplied ARGB32 surface of the camera's pixel size, flushed: the same
  // bytes as rendering the camera whole. Null when the camera sees anything else (or nothing):
  // render it instead. Its memory may be read on any thread until the scene changes, or for as
  // long as the reader holds a reference to the surface.
  // `*blank` (may be null) tells whether the picture is known to be all clear.
  cairo_surface_t* WholePicture(Camera& cam, bool* blank = nullptr);
  // A picture made elsewhere (a fill's workers) of what `cam` sees once `member`, just added as
  // the last member of its group in drawing order, is drawn in: a premultiplied ARGB32 surface
  // of the camera's pixel size, the same bytes as drawing the group whole for the view, that
  // differs from the view's kept picture only within `changed` (device pixels). At the next
  // ProcessChanges it becomes the kept picture of that view, and the cameras that show the view
  // redraw only `changed` for the member's arrival, instead of drawing a picture of the whole
  // view over the group. Taken only when `cam` sees nothing but that group and its picture for
  // the view is complete; else dropped, and the member is drawn as any other. The caller
  // answers for nothing of the group but `member` having changed since the picture it started
  // from was drawn. Takes the caller's reference.
  void AdoptPicture(Camera& cam, Renderer& member, cairo_surface_t* picture, const IRect& changed);

  // At most this many views of one group keep a picture (the camera drawn on, and one more, such
  // as the start-up view a page is stored from while the canvas is zoomed).
  static constexpr size_t kViewsPerGroup = 3;
  // At most this many members in view stay out of a group's picture, drawn each time their
  // area is: the ones changing now (a stroke, the sides of a rectangle) and the ones just
  // finished (an undo takes them off without drawing the picture anew).
  static constexpr size_t kMostChanging = 8;
  // After a zoom, a group's picture for the new view is drawn member by member, each once and
  // whole, at most this much drawing work (DrawWork) a frame, while the camera
  // shows its old picture moved and scaled: a frame's cost does not grow with the strokes.
  static constexpr int kWorkPerFrame = 400;
  // The frame that shows a camera's new view draws its whole picture from the new pictures and
  // the screen over it: a unit of work for this many of the camera's pixels.
  static constexpr int kShowPixelsPerWork = 6000;
  // A picture of a view at most this far off (device pixels) stands in for a moment.
  static constexpr double kStandInPixels = 4;

 private:
  // The kept picture of one group for one view: the members before `boundary`, drawn for
  // `toDevice` (group coordinates to device pixels) at depth `z` over `background`.
  struct GroupView {
    ~GroupView();
    Affine2 toDevice;
    int width = 0, height = 0;
    float z = 0;
    Color background;
    cairo_surface_t* picture = nullptr;  // made when first drawn into (PictureOf)
    bool blank = true;     // nothing drawn into the picture yet: all zero
    bool started = false;  // its boundary is chosen and its members are being drawn
    // The members before `progress` are drawn in; once `drawnAll`, every one before the
    // boundary is, and the picture is usable.
    SortKey progress = SortKey::Lowest();
    bool drawnAll = false;
    SortKey boundary = SortKey::Lowest();
    DirtyRegion dirty{24};  // areas of the picture to draw again
    bool changed = false;   // members changed since the picture was brought up to date
    SortKey changedFrom = SortKey::Highest();
    uint64_t usedAt = 0;
    bool kept = false;  // kept up to date for a camera that keepsGroupViews
    bool complete() const { return started && drawnAll; }
  };
  struct GroupState {
    ObjectRef root;
    std::vector<std::unique_ptr<GroupView>> views;
    // The frame (stepped_) in which a member last changed other than by moving with the group.
    uint64_t lookChangedAt = 0;
  };

  void AddBoxToCameras(const Box& worldBox, float z);
  // A change of group `group` in its own coordinates, at `key` in the drawing order.
  void InvalidateGroup(uint64_t group, const Box& groupBox, SortKey key);
  void SortIfNeeded();
  // The kept picture of the group of `r` for the view of `cam`, up to date; null when the group
  // cannot be kept (its object is gone).
  GroupView* ViewFor(Camera& cam, const Renderer& r);
  // The same, found or made but not brought up to date; `keep` is never made room for.
  GroupView* FindView(Camera& cam, const Renderer& r, const GroupView* keep = nullptr);
  // The view of the group of `r` that `cam` sees, if it has a picture already.
  GroupView* ExistingView(Camera& cam, const Renderer& r);
  // A complete picture of group `group` for a view that differs from `toDevice` only by a shift
  // of less than kStandInPixels; null when there is none.
  GroupView* NearView(uint64_t group, const Affine2& toDevice, int w, int h, float z,
                      const Color& bg);
  // The complete picture of group `group` for any view whose scale comes closest to that of
  // `toDevice`; null when there is none.
  GroupView* ScaledView(uint64_t group, const Affine2& toDevice, int w, int h, float z,
                        const Color& bg);
  // Draws the stand-in views a band further; a camera whose own pictures are complete is drawn
  // anew from them.
  void RefineStandIns();
  // Brings the pictures of the groups a camera that keepsGroupViews sees up to date.
  void KeepViews(Camera& cam);
  // Brings the picture up to date, spending at most `*budget` (DrawWork) on members not drawn
  // in before, and taking what it spent off it; null: no limit.
  void UpdateView(GroupView& view, uint64_t group, Camera& cam, int* budget = nullptr);
  // The view's picture, made (all clear) if it has none yet.
  static cairo_surface_t* PictureOf(GroupView& view);
  // A camera whose view rested: draws more of the pictures of the groups it sees for the new
  // view, by the frame's budget; true once they are all complete (the camera may then be drawn
  // from them at once), with `*blank` telling whether they all are blank.
  bool PrepareViews(Camera& cam, bool* blank);
  // The camera draws everything anew for the view it stands at.
  void StartNewView(Camera& cam);
  // The work of showing a camera's new view (kShowPixelsPerWork), at most a frame's.
  static int ShowWork(const Camera& cam);
  // Draws, clipped to `rect`, the visible renderers seen by `cam` from sorted_[from] to
  // sorted_[to] (exclusive); with a group, only its members at depth z.
  // `painted` (may be null) is set when a renderer that puts pixels down was drawn.
  void DrawRange(cairo_t* cr, Camera& cam, const IRect& rect, size_t from, size_t to,
                 uint64_t group = 0, float z = 0, bool* painted = nullptr);
  // One member of each group that `cam` sees, the first in drawing order.
  std::vector<Renderer*> GroupsSeenBy(const Camera& cam);
  // What `cam` would draw over a clear background: nothing at all, exactly one renderer's
  // whole picture pixel for pixel (a page read back and not drawn on yet; then `plain` is it),
  // or anything else.
  enum class Sight { Nothing, Plain, Other };
  Sight WhatIsSeen(Camera& cam, cairo_surface_t** plain);
  void RunPostRender(Camera& cam);
  // The group `cam` alone sees (one group at one depth, nothing else), when its picture for the
  // view is complete: the first member of it in drawing order; else null.
  Renderer* OnlyGroupSeen(Camera& cam);
  // The kept picture of the group of `first` for the view of `cam` with every member drawn in
  // (those past its boundary join it); null when the view's picture is not complete.
  GroupView* CompleteView(Camera& cam, const Renderer& first);
  // The camera's rectangle (clipped to already) with groups drawn from their pictures, over the
  // background unless `cleared` (the rectangle holds it already).
  void DrawWithGroups(cairo_t* cr, Camera& cam, const IRect& rect, bool cleared, bool* painted);
  // The boundary of a picture of `group` that holds every member there is now: right after the
  // group's last one in drawing order (not after every renderer: the members of other groups,
  // another page's strokes, may stand later in the order than the next stroke of this one), so
  // that members made later stay out of it and are drawn over it, not into every row they touch.
  SortKey PastLast(uint64_t group) const;
  // The first index of sorted_ at or after `key`.
  size_t FirstAtOrAfter(const SortKey& key) const;

  Scene& scene_;
  std::vector<Renderer*> sorted_;
  std::unordered_map<uint64_t, GroupState> groups_;
  // Cameras showing a group from the picture of a nearby view, shifted by whole pixels: a page
  // that moved to a place whose camera offset rounds a little differently in float (a zoomed
  // view). Their own pictures are drawn a band a frame meanwhile.
  struct StandIn {
    Camera* cam;
    uint64_t group;
    Affine2 toDevice;
    float z;
  };
  std::vector<StandIn> standIns_;
  // Pictures handed over by AdoptPicture, waiting for their member's first ProcessChanges.
  struct Adoption {
    ~Adoption();
    Camera* cam;
    Renderer* member;
    ObjectRef object;  // the member's object: the pointer above is valid while it lives
    cairo_surface_t* picture;
    IRect changed;
    bool taken = false;  // the member was met, its cameras' areas wait for the view
  };
  std::vector<std::unique_ptr<Adoption>> adoptions_;
  // The adoption waiting for `r`, if any.
  Adoption* AdoptionFor(const Renderer& r);
  // Makes the pictures waiting for members met in this ProcessChanges kept pictures, and marks
  // the cameras' areas for their members; false for those that could not be taken, whose
  // members' areas are then marked as usual.
  void TakeAdoptions();
  uint64_t frame_ = 0;
  uint64_t stepped_ = 0;  // frames begun (ResetStats)
  // What is left this frame of kWorkPerFrame for views drawn anew, and the frame (stepped_) in
  // which one was last drawn into or shown: the first member of a frame is drawn whatever its
  // work, so that every picture gets done.
  int work_left_ = kWorkPerFrame;
  uint64_t drewNewView_ = 0;
  Stats stats_;
};

}  // namespace engine
