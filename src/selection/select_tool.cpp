// The rectangle selection and the clipboard; see select_tool.h. Main thread only.
#include "selection/select_tool.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/png.h"
#include "engine/render/renderer.h"
#include "model/localization.h"
#include "model/page_history.h"
#include "selection/lasso_mask.h"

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

void SelectTool::OnBtnSelectLassoClick() {
  SetSelectLasso(!lasso);
  if (ctx_.notices) ctx_.notices->ShowTip(TextOf(ctx_.engine(), lasso ? kLassoTip : kRectangleTip));
}

void SelectTool::BeginSelect(Vec2 at) {
  beginDrawLine = true;
  SelectStartScreenPosition = at;
}

void SelectTool::Press(const engine::Touch& t) {
  BeginSelect(t.position);
  dragIsLasso_ = lasso;
  lassoPath.clear();
  if (dragIsLasso_) lassoPath.push_back(t.position);
}

void SelectTool::Move(const engine::Touch& t) {
  if (dragIsLasso_) {
    if (!beginDrawLine || ctx_.isOpPicIng || isSelected) return;
    // Points closer than this add nothing to the outline but cost in the mask.
    constexpr float kStep = 1.5f;
    if (lassoPath.empty() || (t.position - lassoPath.back()).magnitude() >= kStep)
      lassoPath.push_back(t.position);
    if (!ctx_.TouchOverUI(t)) drawLasso = true;
    return;
  }
  // The translucent rectangle shows once the finger is over the canvas and no handle is held.
  if (beginDrawLine && !ctx_.TouchOverUI(t) && !ctx_.isOpPicIng) drawRectangle = true;
}

void SelectTool::Release(const engine::Touch& t) {
  drawRectangle = false;
  drawLasso = false;
  beginDrawLine = false;
  std::vector<Vec2> path = std::move(lassoPath);
  lassoPath.clear();
  if (ctx_.doubleFigure) return;  // a handle was used since the selection began
  if (isSelected) return;
  if (!dragIsLasso_) {
    SelectRect(SelectStartScreenPosition, t.position);
    return;
  }
  if (path.empty() || path.back() != t.position) path.push_back(t.position);
  SelectLasso(path);
}

void SelectTool::Cancel() {
  drawRectangle = false;
  drawLasso = false;
  beginDrawLine = false;
  lassoPath.clear();
}

bool SelectTool::ScreenToLayer(Vec2 screen, Vec2& out) const {
  engine::Camera* cam = ctx_.currentCamera_();
  engine::Camera* fixed = ctx_.current_fixed_camera();
  if (!cam || !fixed) return false;
  const Vec3 w = cam->ScreenToWorldPoint({screen.x, screen.y, 1});
  const Vec3 G = fixed->ViewportToWorldPoint({0, 0, 1});
  const Vec3 O = fixed->ViewportToWorldPoint({1, 1, 1});
  if (O.x == G.x || O.y == G.y) return false;
  out = {(w.x - G.x) / (O.x - G.x) * float(ctx_.width),
         (w.y - G.y) / (O.y - G.y) * float(ctx_.height)};
  return true;
}

void SelectTool::SelectLasso(const std::vector<Vec2>& screenPath) {
  if (screenPath.size() < 3) return;
  // A path that stays within a tap's reach is a tap, as for the rectangle.
  float reach = 0;
  for (const Vec2& p : screenPath) reach = std::max(reach, (p - screenPath[0]).magnitude());
  if (reach <= kTapDistance) return;
  std::vector<Vec2> path;
  path.reserve(screenPath.size());
  for (const Vec2& p : screenPath) {
    Vec2 q;
    if (!ScreenToLayer(p, q)) return;
    path.push_back(q);
  }
  std::optional<LassoMask> mask = LassoCoverage(path, ctx_.width, ctx_.height);
  if (!mask) return;
  chosenPath = std::move(path);
  engine::Camera* fixed = ctx_.current_fixed_camera();
  const Vec3 G = fixed->ViewportToWorldPoint({0, 0, 1});
  const Vec3 O = fixed->ViewportToWorldPoint({1, 1, 1});
  const float W = float(ctx_.width), H = float(ctx_.height);
  const Vec3 target{G.x + (float(mask->x) + mask->width * 0.5f) / W * (O.x - G.x),
                    G.y + (float(mask->y) + mask->height * 0.5f) / H * (O.y - G.y), G.z};
  DoSelectRect(mask->x, mask->y, mask->width, mask->height, target, &mask->coverage);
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
  chosenPath.clear();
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

void SelectTool::DoSelectRect(int x, int y, int width, int height, Vec3 targetWorldPoint,
                              const std::vector<uint8_t>* coverage) {
  engine::Camera* fixed = ctx_.current_fixed_camera();
  if (!fixed || !fixed->targetTexture() || !readPixels) return;
  if (renderForReadBack) renderForReadBack(*fixed);
  auto picture = std::make_shared<engine::Texture>(width, height);
  picture->filterMode = engine::FilterMode::Point;
  picture->pixels() = readPixels(*fixed->targetTexture(), x, y, width, height);
  const bool masked = coverage && coverage->size() == size_t(width) * size_t(height) &&
                      picture->pixels().size() == coverage->size();
  if (masked) {
    auto& px = picture->pixels();
    for (size_t i = 0; i < px.size(); ++i)
      px[i].a = uint8_t((int(px[i].a) * int((*coverage)[i]) + 127) / 255);
  }
  picture->Apply();
  // The patch clears what it covers, so only its alpha counts: opaque throughout the rectangle,
  // the path's coverage for a free-form selection, so that the cut's edge is the picture's edge.
  // The layer beneath then shows through the cut place, and the bucket sees it as empty.
  auto patch = std::make_shared<engine::Texture>(width, height);
  patch->filterMode = engine::FilterMode::Point;
  patch->Fill({255, 255, 255, 255});
  if (masked) {
    auto& px = patch->pixels();
    for (size_t i = 0; i < px.size() && i < coverage->size(); ++i) px[i].a = (*coverage)[i];
  }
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
