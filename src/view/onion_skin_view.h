// The onion skin on the canvas: the pages around the current one, faint behind it, as the
// editor's OnionSkin settings ask. The page just before the current one is live and shows through
// its own layer views (ctx.rawImageList's odd entries), given the settings' faintness and tint.
// Every other page shown is stored: its composite picture is read from the project folder once,
// made small and kept, and the kept pictures are tinted and laid over each other into one small
// picture shown by one raw image behind the layer views. A page whose change counter moved (made
// live again, drawn on, stored) loses its kept picture, so that it is read anew once it is stored
// again. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "model/editor_context.h"
#include "model/onion_skin.h"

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

class OnionSkinView : public engine::Behaviour {
 public:
  // Each side of a kept picture is this many times smaller than the page.
  static constexpr int kShrink = 2;
  // At most this many small pictures are kept (those shown, then the most recent others).
  static constexpr size_t kMaxKept = 9;

  EditorContext* ctx = nullptr;
  engine::RawImage* image = nullptr;  // "RawImage_Onion", behind the layer views

  void LateUpdate() override;

  // For tests: how many composites were read from the folder so far, and the pages (distance
  // from the current page, before < 0) the onion picture holds now, nearest last.
  int picturesRead() const { return pictures_read_; }
  const std::vector<int>& shownDistances() const { return shown_distances_; }

 private:
  struct Kept {
    const PageObj* page = nullptr;
    size_t index = 0;      // where the page stood in the page list when last seen
    uint64_t changes = 0;  // the page's change counter when its picture was read
    std::string project, picName;
    OnionPicture picture;
  };
  void ShowPreviousPage(const OnionSkin& s);
  void ForgetChangedPages();
  const OnionPicture* PictureOf(const PageObj& page, size_t index);
  bool StillThere(Kept& k) const;
  void PlaceOverPage();

  std::vector<Kept> kept_;
  std::vector<const PageObj*> shown_pages_;  // the onion picture's pages, as laid
  std::vector<uint64_t> shown_changes_;      // and their change counters then
  std::vector<int> shown_distances_;
  OnionSkin shown_settings_;
  std::shared_ptr<engine::Texture> texture_;
  int pictures_read_ = 0;
  bool built_ = false;
};

}  // namespace pomelu::view
