// Painter's life: creation, the sequence before the first frame, the per-frame dispatch on the
// tool state, and the idle handler. Main thread only.
#include "editor/painter.h"

#include <cmath>

#include "drawing/drawing_operations.h"
#include "engine/engine.h"

namespace pomelu {

namespace {
// Devices whose rounded screen corners need the interface kept off the sides.
constexpr const char* kNarrowMarginModels[] = {"iPhone10,3", "iPhone10,6", "iPhone11,2",
                                               "iPhone11,4", "iPhone11,6", "iPhone11,8"};
constexpr float kNarrowMargin = 0.03f;
constexpr int kTargetFrameRate = 100;
}  // namespace

Painter::Painter() = default;
Painter::~Painter() = default;

const engine::Input& Painter::input() const {
  return engine().input();
}

void Painter::Awake() {
  engine().targetFrameRate = kTargetFrameRate;
  canvasCamera = gameObject().GetComponent<engine::Camera>();
  InitializeAds();
  // The page window of the current file version is created here once that subsystem exists.
  RegisterOperations();
}

void Painter::RegisterOperations() {
  RegisterOperation("GameStop", [this] { GameStop(); });
  RegisterOperation("OnBtnUndoClick", [this] { OnBtnUndoClick(); });
  RegisterOperation("OnBtnRedoClick", [this] { OnBtnRedoClick(); });
  RegisterOperation("ResetScaleAndMove", [this] { ResetScaleAndMove(); });
  RegisterDrawingOperations(*this);
  RegisterPageOperations();
  RegisterProjectListOperations();
  RegisterProjectOperations();
}

PageContext Painter::pageContext() {
  return {scene(), pictureNames, width, height};
}

void Painter::Start() {
  engine::Engine& e = engine();
  // 1. Screen facts.
  ScreenWidth = e.screenWidth();
  ScreenHeight = e.screenHeight();
  width = ScreenWidth;
  height = ScreenHeight;
  defaultScale = 115.451996f / ScreenHeight;
  pixsCnt = width * height;
  if (!gameInfo) gameInfo = std::make_unique<GameInfo>(GameInfo::DefaultStoreRoot(), width, height);
  // 2. The custom colour list starts empty (it is read at the end of this sequence).
  // 3.
  screenCenter = {float(width / 2), float(height / 2)};
  // 4.
  gameState.state = State::stop;
  gameState.last_state = State::stop;
  // 5. The first page.
  PageContext ctx = pageContext();
  PageList.clear();
  PageList.push_back(std::make_unique<PageObj>(ctx));
  currentPage = PageList.front().get();
  currentPage->currLayerId = currentLayerId;
  // 6. Side margin of the interface.
  for (const char* m : kNarrowMarginModels)
    if (e.device().deviceModel == m) margin = kNarrowMargin;
  if (UIcontainer) UIcontainer->Stretch({margin, 0}, {1 - margin, 1});
  // 7. The pen: its start colour and the width from the pen-size slider's start position.
  line_color_saved = line_color;
  OnPenSizeChanged(scrollbar_value);
  // 8.
  width = ScreenWidth;
  height = ScreenHeight;
  // 9. The first-start tutorial question is asked here once message boxes exist.
  // 10. Views: every layer camera renders into its own screen-sized target shown by the display
  // widget of the same index.
  rawImageList.clear();
  cameraList.clear();
  for (size_t i = 0; i < rawImages.size() && i < cameras.size(); ++i) {
    rawImageList.push_back(rawImages[i]);
    cameraList.push_back(cameras[i]);
  }
  auto makeTarget = [&] {
    auto t = std::make_shared<engine::RenderTarget>(width, height);
    t->filterMode = engine::FilterMode::Point;
    return t;
  };
  for (size_t i = 0; i < rawImageList.size(); ++i) {
    auto t = makeTarget();
    rawImageList[i]->set_renderTarget(t);
    cameraList[i]->set_targetTexture(t);
  }
  for (auto* c : fixed_camera_list) c->set_targetTexture(makeTarget());
  for (size_t k = 0; k < cameraSaves.size(); ++k) {
    auto t = makeTarget();
    cameraSaves[k]->set_targetTexture(t);
    if (k < savedRawImages.size()) savedRawImages[k]->set_renderTarget(t);
  }
  if (cameraSaveAllLayers) cameraSaveAllLayers->set_targetTexture(makeTarget());
  // 11.
  e.neverSleep = true;
  // 12.-13. The playback picture and the decompression buffers are made by playback and page
  // storage when they first need them.
  // 14. The canvas camera and the world extent of the canvas at depth 1.
  if (canvasCamera) {
    canvasCamera->set_fieldOfView(60);
    canvas_world_position_left_botom_point = canvasCamera->ScreenToWorldPoint({0, 0, 1});
    canvas_world_position_right_top_point =
        canvasCamera->ScreenToWorldPoint({float(width), float(height), 1});
    canvas_width_in_world = std::fabs(canvas_world_position_right_top_point.x -
                                      canvas_world_position_left_botom_point.x);
    canvas_heigh_in_world = std::fabs(canvas_world_position_right_top_point.y -
                                      canvas_world_position_left_botom_point.y);
  }
  PlaceLayerCameras();
  // 15. A fresh project folder (its name is logged).
  PrepareProjectFolder();
  // 16. The recently chosen custom colours.
  ReadCustomColors();
}

void Painter::Update() {
  if (cur_p != last_p) {
    if (Text_PageNum) Text_PageNum->set_text(std::to_string(cur_p + 1));
    last_p = cur_p;
  }
  DesktopViewInput();
  switch (gameState.state) {
    case State::stop:
      GameStop();
      break;
    case State::draw:
      GameDraw();
      break;
    case State::canvasOp:
      CanvasOp();
      break;
    case State::save:
      SaveProject();
      break;
    case State::drawRectangle:
      DrawRectangle();
      break;
    case State::drawCircle:
      DrawCircle();
      break;
    case State::drawStraightLine:
      DrawStraightLine();
      break;
    default:
      // play, erase and beginSave have no handler; the other tools hand their frames to their
      // own handlers as they are added.
      break;
  }
}

void Painter::LateUpdate() {
  PlaceLayerCameras();
}

bool Painter::TouchOverUI(const engine::Touch& t) const {
  return engine().ui().IsPointerOverGameObject(t.fingerId);
}

engine::Vec3 Painter::TouchWorldPoint(const engine::Touch& t) const {
  return canvasCamera->ScreenToWorldPoint({t.position.x, t.position.y, 1});
}

void Painter::GameStop() {
  const engine::Input& in = input();
  int n = in.touchCount();
  if (n == 0) return;
  if (TouchOverUI(in.GetTouch(0)) || doubleFigure) return;
  if (n == 1) {
    const engine::Touch& t = in.GetTouch(0);
    if (t.phase == engine::TouchPhase::Moved) {
      BeginDrawLine();
      gameState.state = State::draw;
    } else if (t.phase == engine::TouchPhase::Began) {
      m_IsSingleFinger = true;
    }
  } else if (n == 2) {
    m_IsSingleFinger = true;
    gameState.last_state = State::stop;
    gameState.state = State::canvasOp;
  }
}

engine::Camera* Painter::currentCamera_() const {
  size_t i = size_t(2 * currentPage->currLayerId);
  return i < cameraList.size() ? cameraList[i] : nullptr;
}

engine::Camera* Painter::current_fixed_camera() const {
  size_t i = size_t(currentPage->currLayerId);
  return i < fixed_camera_list.size() ? fixed_camera_list[i] : nullptr;
}

void Painter::CleanLayer(int pageNum, int idx_layer) {
  PageObj& p = *PageList.at(pageNum);
  LayerObj& l = p.layers.at(idx_layer);
  for (auto& e : l.elements) scene().Destroy(e);
  l.elements.clear();
  p.elements.clear();
}

void Painter::MoveToCurrentPageCam(PageObj& p) {
  p.container()->set_position(GameInfo::CurrentPageOffset);
}
void Painter::MoveToLastPageCam(PageObj& p) {
  p.container()->set_position(GameInfo::LastPageOffset);
}
void Painter::MoveToHidePageCam(PageObj& p) {
  p.container()->set_position(GameInfo::HidePageOffset);
}
void Painter::MoveToSavePageCam(PageObj& p) {
  p.container()->set_position(GameInfo::SavePageOffset);
}

}  // namespace pomelu
