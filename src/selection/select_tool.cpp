// The rectangle selection and the clipboard; see select_tool.h. Main thread only.
#include "selection/select_tool.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/png.h"
#include "engine/render/renderer.h"
#include "model/page_history.h"

namespace pomelu::selection {

using engine::Vec2;
using engine::Vec3;

engine::Vec2 SelectTool::PointerPosition() const {
  const engine::Input& in = ctx_.input();
  return in.touchCount() > 0 ? in.GetTouch(0).position : SelectStartScreenPosition;
}

bool SelectTool::PointerOverUI() const {
  const engine::Input& in = ctx_.input();
  return in.touchCount() > 0 && ctx_.TouchOverUI(in.GetTouch(0));
}

bool SelectTool::ActsNow() const {
  return PointerOverUI() || ctx_.isOpPicIng;
}

PageObj* SelectTool::SelectionPage() const {
  return ctx_.HasPage(page_) && !page_->isEmpty ? page_ : nullptr;
}

void SelectTool::OnBtnSelectClick() {
  ctx_.notices->CloseAllWindows();
  // The button's own touch went down on the interface: the canvas controller takes its lift for
  // no drag.
  ctx_.states.Change(State::select);
}

void SelectTool::BeginSelect(Vec2 at) {
  beginDrawLine = true;
  SelectStartScreenPosition = at;
}

void SelectTool::Move(const engine::Touch& t) {
  // The translucent rectangle shows once the finger is over the canvas and no handle is held.
  if (beginDrawLine && !ctx_.TouchOverUI(t) && !ctx_.isOpPicIng) drawRectangle = true;
}

void SelectTool::Release(const engine::Touch& t) {
  drawRectangle = false;
  beginDrawLine = false;
  if (ctx_.doubleFigure) return;  // a handle was used since the selection began
  if (isSelected) return;
  SelectRect(SelectStartScreenPosition, t.position);
}

void SelectTool::Cancel() {
  drawRectangle = false;
  beginDrawLine = false;
}

void SelectTool::SelectRect(Vec2 begin, Vec2 end) {
  ctx_.debugText = "selecterect";
  if ((end - begin).magnitude() <= kTapDistance) return;
  engine::Camera* cam = ctx_.currentCamera_();
  engine::Camera* fixed = ctx_.current_fixed_camera();
  if (!cam || !fixed) return;
  const Vec3 A = cam->ScreenToWorldPoint({std::min(begin.x, end.x), std::min(begin.y, end.y), 1});
  const Vec3 B = cam->ScreenToWorldPoint({std::max(begin.x, end.x), std::max(begin.y, end.y), 1});
  const Vec3 G = fixed->ViewportToWorldPoint({0, 0, 1});
  const Vec3 O = fixed->ViewportToWorldPoint({1, 1, 1});
  const float L = std::clamp(A.x, G.x, O.x), R = std::clamp(B.x, G.x, O.x);
  const float Bo = std::clamp(A.y, G.y, O.y), T = std::clamp(B.y, G.y, O.y);
  const float W = float(ctx_.width), H = float(ctx_.height);
  const float pw = std::fabs(O.x - G.x), ph = std::fabs(O.y - G.y);
  const int left = int(std::fabs(L - G.x) / pw * W), right = int(std::fabs(R - G.x) / pw * W);
  const int bottom = int(std::fabs(Bo - G.y) / ph * H), top = int(std::fabs(T - G.y) / ph * H);
  const int x = left, y = bottom, width = std::abs(right - left), height = std::abs(top - bottom);
  if (width < 1 || height < 1) return;
  // The picture goes over the centre of the pixels it is read from, so that it covers them
  // exactly (the middle of the dragged corners can lie a fraction of a pixel off it).
  const Vec3 target{G.x + (float(x) + width * 0.5f) / W * (O.x - G.x),
                    G.y + (float(y) + height * 0.5f) / H * (O.y - G.y), G.z};
  DoSelectRect(x, y, width, height, target);
}

engine::SceneObject* SelectTool::MakePicture(const char* name, engine::SceneObject* parent,
                                             std::shared_ptr<engine::Texture> tex, PageObj& page) {
  engine::SceneObject* o = ctx_.scene().CreateObject(name, parent);
  auto* sr = o->AddComponent<engine::SpriteRenderer>();
  sr->set_sortingOrder(page.sortingOrder++);
  const int w = tex->width(), h = tex->height();
  sr->set_sprite(engine::Sprite::Create(std::move(tex), {0, 0, w, h}, {0.5f, 0.5f}, 100));
  const float s = ctx_.PictureScale();
  o->set_localScale({s, s, 1});
  return o;
}

void SelectTool::DoSelectRect(int x, int y, int width, int height, Vec3 targetWorldPoint) {
  engine::Camera* fixed = ctx_.current_fixed_camera();
  if (!fixed || !fixed->targetTexture() || !readPixels) return;
  if (renderForReadBack) renderForReadBack(*fixed);
  auto picture = std::make_shared<engine::Texture>(width, height);
  picture->filterMode = engine::FilterMode::Point;
  picture->pixels() = readPixels(*fixed->targetTexture(), x, y, width, height);
  picture->Apply();
  // The patch clears what it covers, so only its alpha counts: opaque throughout. The layer
  // beneath then shows through the cut place, and the bucket sees it as empty.
  auto patch = std::make_shared<engine::Texture>(width, height);
  patch->filterMode = engine::FilterMode::Point;
  patch->Fill({255, 255, 255, 255});
  patch->Apply();

  PageObj& page = *ctx_.currentPage;
  page_ = &page;
  engine::SceneObject* box = ctx_.scene().CreateObject("selectedPic", page.page());
  selectedPic = currentSelectedPic = box->ref();
  page.AddElements(box->ref(), page.currLayerId);
  box->set_localPosition({0, 0, 0});
  engine::SceneObject* eraser = MakePicture("sp_eraser", box, patch, page);
  eraser->GetComponent<engine::SpriteRenderer>()->erases = true;
  eraser->set_position(targetWorldPoint);
  eraser->SetActive(false);
  sp_eraser = eraser->ref();
  engine::SceneObject* sp = MakePicture("sp", box, picture, page);
  sp->set_position(targetWorldPoint);
  currentSp = sp->ref();
  isSelected = true;
  copyOrCutAsked = true;
  if (objectOpt) objectOpt->Attach(sp, ctx_.currentCamera_());
}

void SelectTool::OnBtnCutPicClick() {
  if (engine::SceneObject* e = sp_eraser.get()) e->SetActive(true);
  copyOrCutAsked = false;
  if (objectOpt && currentSp) objectOpt->Show();
}

void SelectTool::OnBtnCopyPicClick() {
  copyOrCutAsked = false;
  if (objectOpt && currentSp) objectOpt->Show();
}

void SelectTool::OnBtnSelectOkClick() {
  if (!ActsNow()) return;
  drawRectangle = false;
  ctx_.doubleFigure = false;
  copyOrCutAsked = false;
  if (objectOpt) objectOpt->Hide();
  // Only an open selection is a step: without one, a step would take an unrelated element off.
  PageObj* page = SelectionPage();
  if (page && currentSelectedPic) AddAddLineCommand(ctx_.scene(), *page);
  currentSelectedPic = {};
  isSelected = false;
  ctx_.states.Change(State::stop);
}

void SelectTool::OnBtnSelectCancelClick() {
  if (!ActsNow()) return;
  drawRectangle = false;
  ctx_.doubleFigure = false;
  copyOrCutAsked = false;
  CancelSelectedPic();
  isSelected = false;
  ctx_.states.Change(State::stop);
}

void SelectTool::FinishForPageTurn() {
  if (!isSelected) return;
  drawRectangle = false;
  ctx_.doubleFigure = false;
  ctx_.isOpPicIng = false;
  if (copyOrCutAsked) {
    copyOrCutAsked = false;
    CancelSelectedPic();
  } else {
    if (objectOpt) objectOpt->Detach();
    PageObj* page = SelectionPage();
    if (page && currentSelectedPic) AddAddLineCommand(ctx_.scene(), *page);
    currentSelectedPic = {};
    currentSp = sp_eraser = {};
  }
  isSelected = false;
  ctx_.states.Change(State::stop);
}

void SelectTool::CancelSelectedPic() {
  // The handles let go of the picture that goes now.
  if (objectOpt) objectOpt->Detach();
  if (!currentSelectedPic) return;
  if (PageObj* page = SelectionPage()) {
    page->sortingOrder -= 2;  // the numbers of the patch and the picture come back
    page->DestroyElement(ctx_.scene(), currentSelectedPic);
  } else {
    ctx_.scene().Destroy(currentSelectedPic);
  }
  currentSelectedPic = {};
  currentSp = sp_eraser = {};
}

void SelectTool::OnBtnCpyClick() {
  if (ctx_.play_flag) return;
  if (!cpy_flag) {
    if (ctx_.resetView) ctx_.resetView();
    GetRenderTexturePngToClipBoard();
    cpy_flag = !clipBoard.empty();
    sourcePage = ctx_.cur_p;
    return;
  }
  if (ctx_.cur_p != sourcePage) {
    // Bytes that do not decode paste nothing.
    if (auto png = engine::DecodePng(clipBoard)) {
      PageObj& page = *ctx_.currentPage;
      auto tex = std::make_shared<engine::Texture>(png->width, png->height);
      tex->filterMode = engine::FilterMode::Point;
      tex->pixels() = std::move(png->pixels);
      tex->Apply();
      engine::SceneObject* o = MakePicture("paintBucketPaint", page.page(), tex, page);
      page.AddElements(o->ref(), page.currLayerId);
      o->set_localPosition({0, 0, 1});
      AddAddLineCommand(ctx_.scene(), page);
    }
  }
  clipBoard.clear();
  cpy_flag = false;
}

void SelectTool::GetRenderTexturePngToClipBoard() {
  clipBoard.clear();
  // The layer as the start-up view shows it, whatever the zoom: a paste lays the picture over
  // the start-up view.
  engine::Camera* fixed = ctx_.current_fixed_camera();
  if (!fixed || !fixed->targetTexture() || !readPixels) return;
  if (renderForReadBack) renderForReadBack(*fixed);
  const auto px = readPixels(*fixed->targetTexture(), 0, 0, ctx_.width, ctx_.height);
  clipBoard = engine::EncodePng(px, ctx_.width, ctx_.height);
}

}  // namespace pomelu::selection
