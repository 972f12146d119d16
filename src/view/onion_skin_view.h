// The onion skin on the canvas: the pages around the current one, faint behind it, as the
// editor's OnionSkin settings ask. The page just before the current one is live and shows through
// its own layer views (ctx.rawImageList's odd entries), given the settings' faintness and tint.
// Every other page shown is stored: its composite picture is read from the project folder once,
// made small and kept, and the kept pictures are tinted and laid over each other into one small
// picture shown by one raw image behind the layer views. A page whose change counter moved (made
// live again, drawn on, stored) loses its kept picture, so that it is read anew once it is stored
// again.
//
// The reading, shrinking and laying run on a worker (an OnionBuild on a background job), never in
// a frame: a turn shows the picture it had until the new one is ready, in the first frame after.
// A page whose files are still being written is read once they are in place. Wherever the view
// rests with the paper under the whole screen (the start-up view, zoomed in) the worker also draws
// the screen-sized picture (the paper with the onion over it, as the screen would draw them),
// shown pixel for pixel and opaque over the whole screen, so that no frame draws the small
// picture scaled up over the whole screen. Into that picture it also tints the page just before,
// from copies of its layer views' pictures taken in the frame after they were drawn for it: while
// the picture shows, those views draw nothing, so that a turn's frame tints no screen-sized
// picture and shows the picture it had (the page behind included) until the new one is ready.
// While the files of a page to read are still being written, a new page behind is laid at once
// with the pages at hand; the page read later follows in the next picture.
//
// Threads: the main thread; each build on its job's thread, which touches only the build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/background_job.h"
#include "engine/scene/behaviour.h"
#include "model/editor_context.h"
#include "model/onion_skin.h"
#include "view/onion_picture.h"

namespace engine {
class Image;
}

namespace pomelu::view {

class OnionSkinView : public engine::Behaviour {
 public:
  // Each side of a kept picture is this many times smaller than the page.
  static constexpr int kShrink = 2;
  // At most this many small pictures are kept (those shown, then the most recent others).
  static constexpr size_t kMaxKept = 9;

  OnionSkinView() = default;
  ~OnionSkinView() override;

  EditorContext* ctx = nullptr;
  engine::RawImage* image = nullptr;  // "RawImage_Onion", behind the layer views
  // The paper right under it (may be null): the screen-sized picture has it painted in.
  const engine::Image* paper = nullptr;

  void LateUpdate() override;

  // For tests: how many composites were read from the folder so far, and the pages (distance
  // from the current page, before < 0) the onion picture holds now, nearest last.
  int picturesRead() const { return pictures_read_; }
  const std::vector<int>& shownDistances() const { return shown_distances_; }
  // For tests: forgets every kept picture and the one shown, so that the next frames read and
  // lay everything anew.
  void ForgetPictures();
  // For tests: the screen-sized opaque picture is shown now (else the small one, scaled).
  bool showsScreenPicture() const { return showing_screen_; }
  // For tests: a build is under way.
  bool building() const { return build_ != nullptr; }
  // For tests: the picture shown holds the page behind (its layer views draw nothing meanwhile).
  bool showsPageBehind() const { return showing_screen_ && screen_has_behind_; }
  // For tests: whether the screen-sized picture is made once the view rests (on by default).
  bool makeScreenPicture = true;

 private:
  struct Kept {
    const PageObj* page = nullptr;
    uint64_t pageId = 0;   // PageObj::id(), against a new page at a freed page's address
    size_t index = 0;      // where the page stood in the page list when last seen
    uint64_t changes = 0;  // the page's change counter when its picture was read
    std::string project, picName;
    std::shared_ptr<const OnionPicture> picture;
  };
  // One page of an onion picture, as it was when the picture was asked for.
  struct Entry {
    const PageObj* page = nullptr;
    uint64_t pageId = 0, changes = 0;
    int distance = 0;
    size_t index = 0;
    bool operator==(const Entry& o) const {
      return page == o.page && pageId == o.pageId && changes == o.changes && distance == o.distance;
    }
  };
  // What the layer views of the page behind show, as far as the screen's tint of it goes.
  struct BehindView {
    const engine::RawImage* view = nullptr;
    const engine::RenderTarget* target = nullptr;
    uint64_t version = 0;  // the target's, when its picture was copied
    engine::Color color;
    float alpha = 0;
    engine::FilterMode filter = engine::FilterMode::Point;
    engine::Affine2 toDevice;
    engine::Box rect;
    bool operator==(const BehindView& o) const;
  };
  struct Behind {
    const PageObj* page = nullptr;
    uint64_t pageId = 0, changes = 0;
    std::vector<BehindView> views;  // those that paint something, in the screen's order
    bool operator==(const Behind& o) const;
    // The same page, unchanged: its views were drawn for it by the frame before.
    bool SamePage(const Behind& o) const;
  };
  // The page behind as its views show it now; false where the worker cannot lay it as they
  // would (a view moved while a pinch runs, or not tinted), with the page filled in still.
  bool BehindNow(Behind* out) const;
  void HideBehindViews(bool hide);
  void ShowPreviousPage(const OnionSkin& s);
  void ForgetChangedPages();
  std::vector<Entry> WantedPages(const OnionSkin& s) const;
  Kept* KeptFor(const Entry& e);
  bool StillThere(Kept& k) const;
  // Where the page lies on the screen (anchors inside the screen); false without a view.
  bool PageAnchors(engine::Vec2* lo, engine::Vec2* hi) const;
  void PlaceOverPage(bool wholeScreen);
  // Where the screen draws the small picture over the page now (device transform and local
  // rectangle of the image placed over the page), at any view.
  bool PageMapping(engine::Affine2* toDevice, engine::Box* rect) const;
  void StartBuild(const OnionSkin& s, const std::vector<Entry>& wanted, bool screenPicture,
                  const Behind* behind, bool readFiles);
  void TakeBuild();
  // The screen-sized picture was made for the view as it is now.
  bool ScreenPictureFits() const;
  // `behindDue`: a picture for the page behind as it is now is under way or about to be.
  void ShowPicture(const Behind* behindNow, bool behindDue);
  // Lets the pictures go (on the worker, so that the frame never gives back their memory).
  void LetGoOfPictures();
  void Release(cairo_surface_t*& s);

  std::vector<Kept> kept_;
  std::vector<Entry> shown_;      // the pages of the picture shown, as laid
  std::vector<Entry> building_;   // those of the build under way
  std::string building_project_;  // and the project it reads from
  std::vector<int> shown_distances_;
  std::shared_ptr<engine::Texture> small_texture_, screen_texture_;
  // The pictures the textures show (referenced here too, so that a picture replaced becomes the
  // spare of the next build), and the spares.
  cairo_surface_t* small_ = nullptr;
  cairo_surface_t* screen_ = nullptr;
  cairo_surface_t* spare_small_ = nullptr;
  cairo_surface_t* spare_screen_ = nullptr;
  std::vector<cairo_surface_t*> to_let_go_;
  // Copies of the page behind's pictures given back by the builds, for the next copies.
  std::vector<cairo_surface_t*> spare_behind_;
  // The page behind as the screen-sized picture shown holds it, as the build under way will, and
  // as it was seen at the last frame.
  Behind behind_shown_, behind_building_, behind_seen_;
  bool screen_has_behind_ = false, building_behind_ = false, behind_views_hidden_ = false;
  // Where the screen-sized picture shown was drawn for.
  engine::Affine2 screen_to_device_;
  engine::Box screen_rect_;
  engine::Color screen_paper_;
  bool has_picture_ = false, has_screen_picture_ = false, showing_screen_ = false;
  int pictures_read_ = 0;

  std::shared_ptr<OnionBuild> build_;        // under way, or done and not taken yet
  engine::BackgroundJob job_{"onion skin"};  // last: joined before what it touches goes
};

}  // namespace pomelu::view
