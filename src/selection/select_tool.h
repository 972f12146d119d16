// The rectangle selection and the clipboard. In the `select` state a drag over the canvas marks
// a rectangle; on release its pixels of the current layer become a picture ("sp") placed exactly
// over where they came from, with a patch ("sp_eraser") under the source place that clears the
// layer there to transparent (as the eraser does), both in one container ("selectedPic") that is
// an element of the page. Copy keeps the source, cut shows the patch; the handles then move, scale
// and turn the picture; OK keeps the container as one history step, Cancel removes it. The
// copy/paste button copies the whole current layer as PNG bytes and pastes them as a picture on
// another page. With the free-form switch on, the drag draws a path instead that closes itself on
// release; the pixels inside it (with their coverage as alpha, see lasso_mask.h) are taken the
// same way, the path's bounding box standing for the rectangle and the mask applied to both the
// picture and the patch, so everything after the selection is the rectangle's. SelectTool is the
// canvas tool of the `select` state: the canvas controller hands it the drag. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/color.h"
#include "engine/render/camera.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"
#include "selection/object_opt.h"

namespace pomelu::selection {

class SelectTool : public CanvasTool {
 public:
  // Drags of this many screen pixels or less are taps: they select nothing.
  static constexpr float kTapDistance = 25;
  explicit SelectTool(EditorContext& ctx) : ctx_(ctx) {}

  // How layers are read: a camera of the start-up view is drawn for reading, and a rectangle
  // (bottom-left origin) of its target is read through the read-back passes. Given by the
  // editor (the read-back belongs to the paint bucket).
  std::function<void(engine::Camera&)> renderForReadBack;
  std::function<std::vector<engine::Color32>(const engine::RenderTarget&, int, int, int, int)>
      readPixels;
  // The handles' frame (set by the interface; may stay null).
  ObjectOpt* objectOpt = nullptr;

  // The selection button: the tool becomes `select`.
  void OnBtnSelectClick();
  // The drag over the canvas: the press is one corner of the rectangle, the translucent
  // rectangle follows the finger, the release selects the rectangle (unless it is a tap, a
  // selection is open already, or a handle was used meanwhile).
  // With the free-form switch on, the path follows the finger and the release selects inside it.
  void Press(const engine::Touch& t) override;
  void Move(const engine::Touch& t) override;
  void Release(const engine::Touch& t) override;
  void Cancel() override;
  void BeginSelect(engine::Vec2 at);
  void SelectRect(engine::Vec2 begin, engine::Vec2 end);
  // The free-form selection of a path in screen pixels: nothing for a tap, a path of fewer than
  // three points or one that covers no pixel of the layer.
  void SelectLasso(const std::vector<engine::Vec2>& screenPath);
  // Takes the pixels of the layer's rectangle (bottom-left origin) as the selected picture; with
  // `coverage` (width * height, rows from the bottom) only as much of each pixel as it covers is
  // taken, and a cut clears only as much.
  void DoSelectRect(int x, int y, int width, int height, engine::Vec3 targetWorldPoint,
                    const std::vector<uint8_t>* coverage = nullptr);
  // The switch between the rectangle (off, as the tool starts) and the free-form path; it holds
  // from the next drag on.
  void SetSelectLasso(bool on) { lasso = on; }
  // The switch's button: flips it and says in a tip which selection drags make now.
  void OnBtnSelectLassoClick();
  static constexpr const char* kLassoTip = "selectLasso";
  static constexpr const char* kRectangleTip = "selectRectangle";
  void OnBtnCutPicClick();
  void OnBtnCopyPicClick();
  void OnBtnSelectOkClick();
  void OnBtnSelectCancelClick();
  void CancelSelectedPic();
  // The page the open selection stands on is leaving the screen: the selection is finished there
  // at once, kept where it stands as by OK once copy or cut was chosen, given up while the
  // question is still open (nothing was done to the page yet). The handles go, the tools are free.
  void FinishForPageTurn();
  // The copy/paste button and its copy.
  void OnBtnCpyClick();
  void GetRenderTexturePngToClipBoard();

  engine::Color rectColor{0, 1, 0, 1};
  engine::Vec2 SelectStartScreenPosition;
  bool beginDrawLine = false;
  bool drawRectangle = false;  // the translucent rectangle shows (the interface draws it)
  bool lasso = false;          // drags draw free-form paths
  bool drawLasso = false;      // the path being drawn shows (the interface draws it dashed)
  std::vector<engine::Vec2> lassoPath;  // the free-form path so far, screen pixels
  // The path of the open free-form selection, layer pixels (empty for a rectangle's): outlined
  // while copy or cut is asked.
  std::vector<engine::Vec2> chosenPath;
  bool isSelected = false;
  // The copy-or-cut question is open (from the selection until copy, cut, OK or Cancel).
  bool copyOrCutAsked = false;
  engine::ObjectRef selectedPic, currentSelectedPic, currentSp, sp_eraser;
  std::vector<uint8_t> clipBoard;
  bool cpy_flag = false;
  int sourcePage = 0;
  // Where the finger is now (the far corner of the translucent rectangle).
  engine::Vec2 PointerPosition() const;

 private:
  bool PointerOverUI() const;
  bool ActsNow() const;
  // A point on the screen in the layer's pixels (x from the left, y from the bottom, unclamped).
  bool ScreenToLayer(engine::Vec2 screen, engine::Vec2& out)
      const;  // OK and Cancel act for a press on the interface or a held handle
  // The page the open selection was made on, while it is live.
  PageObj* SelectionPage() const;
  // A sprite object named `name` under `parent` with a picture of `tex`, the page's next
  // drawing order and the scale at which a screen pixel is a pixel.
  engine::SceneObject* MakePicture(const char* name, engine::SceneObject* parent,
                                   std::shared_ptr<engine::Texture> tex, PageObj& page);
  EditorContext& ctx_;
  PageObj* page_ = nullptr;
  bool dragIsLasso_ = false;  // the switch as it stood when the drag began
};

}  // namespace pomelu::selection
