// Painter's life: creation, the sequence before the first frame, the per-frame dispatch to the
// tool state, and the operations by name. Main thread only.
#include "editor/painter.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "fill/read_back.h"
#include "layers/layer_item.h"
#include "model/localization.h"
#include "view/onion_skin_view.h"

namespace pomelu {

namespace {
constexpr int kTargetFrameRate = 100;
// 1 (the default) while strokes follow the pressure, 0 when the pen window's switch is off.
constexpr const char* kPressurePreference = "PenPressure";
// The bucket's gap closing, 0..8 pixels; 0 (the default) is the exact fill.
constexpr const char* kFillGapClosePreference = "FillGapClose";
constexpr const char* kSelectLassoPreference = "SelectLasso";

uint8_t ByteArg(const engine::Args& a, size_t i, int fallback) {
  return uint8_t(std::clamp(engine::ArgInt(a, i, fallback), 0, 255));
}
}  // namespace

Painter::Painter() {
  ctx.host = this;
  ctx.resetView = [this] { view.ResetScaleAndMove(); };
  // The selection and the clipboard read layers as the bucket does.
  select.renderForReadBack = [](engine::Camera& cam) { fill::RenderForReadBack(cam); };
  select.readPixels = [](const engine::RenderTarget& rt, int x, int y, int w, int h) {
    return fill::ReadPixelsWithShader(rt, x, y, w, h);
  };
  playHooks.save = [this] { io.OnBtnSaveClick(); };
  playHooks.movePageToHardware = [this](int i) { store.MovePageToHardware(i); };
  playHooks.pageWrites = [this] { return store.writing(); };
  playHooks.pageStoreFailures = [this] { return store.pageStoreFailures; };
  playHooks.writeKeptPages = [this](bool* written) { return store.WriteKeptPages(written); };
  playHooks.showPage = [this] { pages.ShowPage(); };
  session.readFolderSound = [this](const std::string& folder) {
    soundTrack.ReadFolderSound(folder);
  };
  playHooks.sound = [this] {
    playback::PlaySound s;
    if (!ctx.sound.has() || ctx.sound.info.muted) return s;
    // The samples stay alive with the clip for as long as the play's sound holds them.
    s.samples = {ctx.sound.clip, &ctx.sound.clip->samples};
    s.offsetPages = ctx.sound.info.offsetPages;
    return s;
  };
  playHooks.showInterstitialOnce = [this] {
    if (ads.isAdShowed || !ads.interstitial || !ads.interstitial->IsLoaded()) return false;
    ads.isAdShowed = true;
    ads.interstitial->Show();
    return true;
  };
  FillHooks();
}

void Painter::FillHooks() {
  EditorHooks& h = ctx.hooks;
  h.handleHeld = [this](bool pressed) {
    selection::DragParames d;
    d.isPressed = pressed;
    SetIsDraging(d);
  };
  h.cancelSelection = [this] { OnBtnSelectCancelClick(); };
  h.showLayer = [this](const LayerItemParames& p) { ShowLayer(p); };
  h.changeTransparency = [this](const LayerItemParames& p) { ChangeTransparency(p); };
  h.changeCurrentLayer = [this](int id) { ChangeCurrentLayer(id); };
  h.pageTurned = [this] { FinishPlacedForPageTurn(); };
}

void Painter::FinishPlacedForPageTurn() {
  // Handles left on a page that goes out of sight would move a hidden element, and their held
  // mark would keep the tools from the canvas. An open selection is finished on its own page; a
  // placed text or picture is a step of its page already and stays as it is.
  if (select.isSelected) {
    select.FinishForPageTurn();
    return;
  }
  if (!objectOpt || !objectOpt->target()) return;
  objectOpt->Detach();
  ctx.isOpPicIng = false;
  ctx.doubleFigure = false;
}

void Painter::ApplySceneSettings(const SceneSettings& s) {
  EditorContext& c = ctx;
  c.gameInfo = std::make_unique<GameInfo>(s.storeRoot);
  c.rawImageList = s.rawImageList;
  c.cameraList = s.cameraList;
  c.fixed_camera_list = s.fixedCameras;
  c.cameraSaves = s.cameraSaves;
  c.savedRawImages = s.savedRawImages;
  c.cameraSaveAllLayers = s.cameraSaveAllLayers;
  pen.line_color = s.lineColor;
  pen.eraser_color = s.eraserColor;
  pen.eraser_width = s.eraserWidth;
  pen.scrollbar_value = s.penSlider;
  view.distanceFactor = s.pinchDistanceFactor;
  if (s.onionSkinView) s.onionSkinView->ctx = &c;
}

void Painter::SetHandleFrame(selection::ObjectOpt* frame) {
  objectOpt = select.objectOpt = frame;
  if (frame) frame->ctx = &ctx;
}

void Painter::SetPlayCanvas(engine::SceneObject* canvas, engine::RawImage* image) {
  playback.playCanvas = canvas;
  ctx.rawImagePlayPage = image;
}

void Painter::Connect(layers::LayerManager& manager) const {
  manager.ctx = &ctx;
}

Painter::~Painter() = default;

void Painter::Awake() {
  engine().targetFrameRate = kTargetFrameRate;
  ctx.canvasCamera = gameObject().GetComponent<engine::Camera>();
  ads.InitializeAds();
  RegisterStates();
  RegisterOperations();
  RegisterPanelOperations();
  // Closing the window (or the end of a headless run) during a save lets the save end first,
  // the loading indicator still shown, and the page writes still under way with it.
  engine().quitMustWait = [this] { return !io.save_firstIn || store.writing(); };
  // A quit the user asks for first asks what to do with unsaved work.
  engine().quitGuard = [this] { return session.MayQuit(); };
}

void Painter::OnDestroy() {
  // An import under way stops at its next page and takes its files away again.
  if (importRun_) importRun_->cancel = true;
  engine().quitMustWait = nullptr;
  engine().quitGuard = nullptr;
}

void Painter::RegisterStates() {
  // The canvas tools take their states' frames through the controller (the pen both `stop` and
  // `draw`).
  canvas.Add(State::stop, stroke);
  for (drawing::ShapeKind* shape : shapes.All()) canvas.Add(shape->state(), *shape);
  canvas.Add(State::paintBucket, bucket);
  canvas.Add(State::select, select);
  ToolStates& s = ctx.states;
  s.Register(State::canvasOp, &view);
  s.Register(State::save, &io);
  s.Register(State::export_, &exporter);
  // play, erase and beginSave have no handler; the other tools bring their own states.
}

void Painter::OnBtnExportClick() {
  if (exporter.kind == playback::ExportKind::kMp4 && ctx.sound.unsaved && !exporter.busy() &&
      !playback.busy()) {
    io.SaveThen([this](bool ok) {
      if (ok) exporter.OnBtnExportClick(playback.busy());
    });
    return;
  }
  exporter.OnBtnExportClick(playback.busy());
}

void Painter::RegisterOperations() {
  using engine::Args, engine::ArgInt, engine::ArgFloat, engine::ArgString;
  RegisterOperation("GameStop", [this] { GameStop(); });
  RegisterOperation("OnBtnUndoClick", [this] { OnBtnUndoClick(); });
  RegisterOperation("OnBtnRedoClick", [this] { OnBtnRedoClick(); });
  RegisterOperation("ResetScaleAndMove", [this] { ResetScaleAndMove(); });
  // Drawing tools.
  RegisterOperation("OnBtnShapeToolClick", [this] { OnBtnShapeToolClick(); });
  RegisterOperation("OnBtnDrawStraightLineClick", [this] { OnBtnDrawStraightLineClick(); });
  RegisterOperation("OnBtnDrawRectangleClick", [this] { OnBtnDrawRectangleClick(); });
  RegisterOperation("OnBtnDrawCircleClick", [this] { OnBtnDrawCircleClick(); });
  RegisterOperation("OnBtnEraseClick", [this] { OnBtnEraseClick(); });
  RegisterOperation("OnBtnPaintBucketClick", [this] { OnBtnPaintBucketClick(); });
  // Selection and clipboard.
  RegisterOperation("OnBtnSelectClick", [this] { OnBtnSelectClick(); });
  RegisterOperation("OnBtnInsertTextClick", [this] { OnBtnInsertTextClick(); });
  RegisterOperation("OnBtnInsertTextOkClick", [this] { OnBtnInsertTextOkClick(); });
  RegisterOperation("OnBtnCutPicClick", [this] { OnBtnCutPicClick(); });
  RegisterOperation("OnBtnCopyPicClick", [this] { OnBtnCopyPicClick(); });
  RegisterOperation("OnBtnSelectOkClick", [this] { OnBtnSelectOkClick(); });
  RegisterOperation("OnBtnSelectCancelClick", [this] { OnBtnSelectCancelClick(); });
  RegisterOperation("CancelSelectedPic", [this] { CancelSelectedPic(); });
  RegisterOperation("OnBtnSelectLassoClick", [this] { OnBtnSelectLassoClick(); });
  RegisterOperation("SetSelectLasso", [this](const Args& a) { SetSelectLasso(ArgInt(a, 0) != 0); });
  RegisterOperation("OnBtnCpyClick", [this] { OnBtnCpyClick(); });
  RegisterOperation("SetIsDraging",
                    [this](const Args& a) { SetIsDraging(selection::DragParames::FromArgs(a)); });
  // "SetCurrentColor" R G B A (0..255); without an alpha the colour is opaque.
  RegisterOperation("SetCurrentColor", [this](const Args& a) {
    SetCurrentColor({ByteArg(a, 0, 0), ByteArg(a, 1, 0), ByteArg(a, 2, 0), ByteArg(a, 3, 255)});
  });
  RegisterOperation("OnPenSizeChanged",
                    [this](const Args& a) { OnPenSizeChanged(ArgFloat(a, 0)); });
  RegisterOperation("OnEraseSizeChanged",
                    [this](const Args& a) { OnEraseSizeChanged(ArgFloat(a, 0)); });
  RegisterOperation("OnBtnPressureClick", [this] { OnBtnPressureClick(); });
  // "SetFillGapClose" N: the bucket closes gaps in the line up to N pixels (clamped to 0..8).
  RegisterOperation("SetFillGapClose", [this](const Args& a) { SetFillGapClose(ArgInt(a, 0, 0)); });
  // Pages.
  RegisterOperation("OnBtnPreviousClick", [this] { OnBtnPreviousClick(); });
  RegisterOperation("OnBtnNextClick", [this] { OnBtnNextClick(); });
  RegisterOperation("OnBtnInsertClick", [this] { OnBtnInsertClick(); });
  RegisterOperation("OnBtnDeleteClick", [this] { OnBtnDeleteClick(); });
  RegisterOperation("OnBtnDuplicatePageClick", [this] { OnBtnDuplicatePageClick(); });
  RegisterOperation("OnBtnMovePageBackClick", [this] { OnBtnMovePageBackClick(); });
  RegisterOperation("OnBtnMovePageForwardClick", [this] { OnBtnMovePageForwardClick(); });
  RegisterOperation("MovePage", [this](const Args& a) { MovePage(ArgInt(a, 0), ArgInt(a, 1)); });
  RegisterOperation("ShowPage", [this] { ShowPage(); });
  RegisterOperation("StartTurnPage", [this](const Args& a) { StartTurnPage(ArgInt(a, 0)); });
  RegisterOperation("EndTurnPage", [this](const Args& a) { EndTurnPage(ArgInt(a, 0)); });
  RegisterOperation("TurnPage", [this](const Args& a) { TurnPage(ArgInt(a, 0)); });
  // Play and export.
  RegisterOperation("OnBtnPlayClick", [this] { OnBtnPlayClick(); });
  RegisterOperation("UpdateFrame", [this] { UpdateFrame(); });
  RegisterOperation("LoadPageForPlay", [this] { LoadPageForPlay(); });
  RegisterOperation("OnBtnRecClick", [this] { OnBtnRecClick(); });
  RegisterOperation("OnPlaySpeedChanged",
                    [this](const Args& a) { OnPlaySpeedChanged(ArgFloat(a, 0)); });
  RegisterOperation("OnBtnExportClick", [this] { OnBtnExportClick(); });
  RegisterOperation("OnBtnExportGifClick", [this] { OnBtnExportGifClick(); });
  RegisterOperation("OnBtnExportMp4Click", [this] { OnBtnExportMp4Click(); });
  // Projects.
  RegisterOperation("ImportPicture", [this](const Args& a) { ImportPicture(ArgString(a, 0)); });
  RegisterOperation("ImportPages", [this](const Args& a) { ImportPages(ArgString(a, 0)); });
  RegisterOperation("OnBtnImportClick", [this] { OnBtnImportClick(); });
  RegisterOperation("ImportSound", [this](const Args& a) { ImportSound(ArgString(a, 0)); });
  RegisterOperation("RemoveSound", [this] { RemoveSound(); });
  RegisterOperation("MuteSound", [this](const Args& a) { MuteSound(ArgInt(a, 0, 1) != 0); });
  RegisterOperation("SetSoundOffset",
                    [this](const Args& a) { SetSoundOffset(ArgInt(a, 0, 0)); });
  RegisterOperation("OnBtnSaveClick", [this] { OnBtnSaveClick(); });
  RegisterOperation("OnBtnOpenClick", [this] { OnBtnOpenClick(); });
  RegisterOperation("OnBtnNewProjectClick", [this] { OnBtnNewProjectClick(); });
  RegisterOperation("OnBtnRenameClick", [this] { OnBtnRenameClick(); });
  RegisterOperation("RenameProject", [this](const Args& a) { RenameProject(ArgString(a, 0)); });
  RegisterOperation("DeleteSaveFile", [this](const Args& a) { DeleteSaveFile(ArgString(a, 0)); });
  RegisterOperation("LoadSaveFile", [this](const Args& a) {
    LoadSaveFile(ArgString(a, 0), ArgInt(a, 1, 1), ArgInt(a, 2, 0),
                 ArgInt(a, 3, GameInfo::_saveFileReleaseNum));
  });
}

void Painter::RegisterPanelOperations() {
  using engine::Args, engine::ArgInt, engine::ArgString;
  // "LoadOldFile" FOLDER RELEASE: the answer yes to the old-release question.
  RegisterOperation("LoadOldFile",
                    [this](const Args& a) { LoadOldFile(ArgString(a, 0), ArgInt(a, 1, -1)); });
  // Layers panel: "ShowLayer" / "ChangeTransparency" take the row's record as LAYER SHOWN
  // OPACITY (layers::FromArgs).
  RegisterOperation("Tutorial", [this] { Tutorial(); });
  RegisterOperation("OnBtnHelpClick", [this] { OnBtnHelpClick(); });
  RegisterOperation("OnBtnLayerClick", [this] { OnBtnLayerClick(); });
  RegisterOperation("ShowLayer", [this](const Args& a) { ShowLayer(layers::FromArgs(a)); });
  RegisterOperation("ChangeTransparency",
                    [this](const Args& a) { ChangeTransparency(layers::FromArgs(a)); });
  RegisterOperation("ChangeCurrentLayer",
                    [this](const Args& a) { ChangeCurrentLayer(ArgInt(a, 0)); });
}

void Painter::Start() {
  // The first frame starts the editor: the project folder, the custom colours and the first-start
  // answer are files of start-up, not of a frame the user waits for.
  engine::OutsideFrame startUp;
  engine::Engine& e = engine();
  LocalizationManager::Preload(e);
  EditorContext& c = ctx;
  // Screen facts.
  c.ScreenWidth = e.screenWidth();
  c.ScreenHeight = e.screenHeight();
  c.width = c.ScreenWidth;
  c.height = c.ScreenHeight;
  c.defaultScale = 115.451996f / c.ScreenHeight;
  c.pixsCnt = c.width * c.height;
  if (!c.gameInfo) c.gameInfo = std::make_unique<GameInfo>(GameInfo::DefaultStoreRoot());
  c.screenCenter = {float(c.width / 2), float(c.height / 2)};
  c.gameState.state = State::stop;
  c.gameState.last_state = State::stop;
  pages.StartWithOnePage();
  // The pen: its start colour and the width from the pen-size slider's start position.
  pen.Start();
  pen.usePressure = engine().preferences().GetInt(kPressurePreference, 1) != 0;
  pen.fillGapClose =
      fill::ClampGapClose(engine().preferences().GetInt(kFillGapClosePreference, 0));
  select.SetSelectLasso(engine().preferences().GetInt(kSelectLassoPreference, 0) != 0);
  AskFirstStart();
  // Views: every layer camera renders into its own screen-sized target shown by the display
  // widget of the same index.
  auto makeTarget = [&] {
    auto t = std::make_shared<engine::RenderTarget>(c.width, c.height);
    t->filterMode = engine::FilterMode::Point;
    return t;
  };
  for (size_t i = 0; i < c.rawImageList.size() && i < c.cameraList.size(); ++i) {
    auto t = makeTarget();
    c.rawImageList[i]->set_renderTarget(t);
    c.cameraList[i]->set_targetTexture(t);
  }
  for (auto* cam : c.fixed_camera_list) cam->set_targetTexture(makeTarget());
  for (size_t k = 0; k < c.cameraSaves.size(); ++k) {
    auto t = makeTarget();
    c.cameraSaves[k]->set_targetTexture(t);
    if (k < c.savedRawImages.size()) c.savedRawImages[k]->set_renderTarget(t);
  }
  if (c.cameraSaveAllLayers) c.cameraSaveAllLayers->set_targetTexture(makeTarget());
  e.neverSleep = true;
  // No decompression buffer is made: a page that is loaded inflates straight into the pictures
  // of its layers.
  // The canvas camera and the world extent of the canvas at depth 1.
  if (c.canvasCamera) {
    c.canvasCamera->set_fieldOfView(60);
    c.canvas_world_position_left_botom_point = c.canvasCamera->ScreenToWorldPoint({0, 0, 1});
    c.canvas_world_position_right_top_point =
        c.canvasCamera->ScreenToWorldPoint({float(c.width), float(c.height), 1});
    c.canvas_width_in_world = std::fabs(c.canvas_world_position_right_top_point.x -
                                        c.canvas_world_position_left_botom_point.x);
    c.canvas_heigh_in_world = std::fabs(c.canvas_world_position_right_top_point.y -
                                        c.canvas_world_position_left_botom_point.y);
  }
  view.PlaceLayerCameras();
  // A fresh project's name (its folder is made with its first file; the name is logged), the
  // offer to bring back work a killed run left, then the recently chosen custom colours.
  session.Start();
  ReadCustomColors();
  playback.Start();
}

void Painter::Update() {
  view.DesktopViewInput();
  EndTutorialIfDone();
  ctx.states.Frame();
  // A finished fill lands on its page in whatever state the editor is now.
  bucket.Poll();
  store.PollWrites();
  session.Frame();
}

void Painter::OnBtnRenameClick() {
  ctx.notices->ShowWindow("Win_Rename");
}

std::string Painter::projectName() const {
  if (!ctx.projectName.empty()) return ctx.projectName;
  const std::string& f = ctx.projectFileName;
  return f.rfind("File", 0) == 0 ? f.substr(4) : f;
}

void Painter::AskFirstStart() {
  engine::Preferences& prefs = engine().preferences();
  if (prefs.HasKey("FirstLogin")) return;
  ctx.notices->Ask(
      Localized(engine(), "isTutorial", "Would you like a short tutorial?"), [this] { Tutorial(); },
      nullptr);
  // Only the key's presence matters: the question is asked once, whatever the answer.
  prefs.SetInt("FirstLogin", 10);
  prefs.Save();
}

void Painter::Tutorial() {
  if (!tutorial) return;
  hasTutorial = true;
  // Every page there was stays; only the single blank page of a fresh project is the
  // tutorial's to clear (deleting the only page leaves a blank one). A blank page the user
  // inserted among others is theirs.
  pagesBeforeTutorial_.clear();
  const auto blank = [](const PageObj& page) {
    return !page.isEmpty && page.elements.empty() &&
           std::none_of(page.layers.begin(), page.layers.end(),
                        [](const LayerObj& l) { return l.hasPicture(); });
  };
  if (ctx.PageList.size() != 1 || !blank(*ctx.PageList[0]))
    for (auto& page : ctx.PageList) pagesBeforeTutorial_.push_back(page.get());
  // Shown anew, the tutorial starts over at its first page.
  tutorial->SetActive(false);
  tutorial->SetActive(true);
}

void Painter::OnBtnHelpClick() {
  ctx.notices->CloseAllWindows();
  Tutorial();
}

void Painter::EndTutorialIfDone() {
  if (!hasTutorial || !tutorial || tutorial->activeSelf()) return;
  hasTutorial = false;
  // Deleting the current page twice clears the practice pages of a first start; a page with the
  // user's own drawing from before (the tutorial started again from help) is never lost to it.
  for (int i = 0; i < 2; ++i) {
    const PageObj* current = ctx.currentPage;
    if (std::find(pagesBeforeTutorial_.begin(), pagesBeforeTutorial_.end(), current) !=
        pagesBeforeTutorial_.end())
      break;
    pages.DeleteCurrentPage(false);
  }
  pagesBeforeTutorial_.clear();
}

void Painter::LateUpdate() {
  view.PlaceLayerCameras();
}

void Painter::OnBtnUndoClick() {
  // A page operation right before is undone first; otherwise the current page's own step. One
  // that is due but refused for now (a page is being written) leaves the page's own history
  // alone: the undo must not take a step the user did not mean.
  if (pages.PageOperationToUndo()) {
    pages.UndoPageOperation();
    return;
  }
  ctx.currentPage->commandPool->Undo();
  DropPlacedHandles();
}

void Painter::OnBtnRedoClick() {
  if (pages.PageOperationToRedo()) {
    pages.RedoPageOperation();
    return;
  }
  ctx.currentPage->commandPool->Redo();
  DropPlacedHandles();
}

void Painter::DropPlacedHandles() {
  // A placed text (or picture) that an undo took off or a redo brought back is no longer the one
  // the handles were put around: handles left on it would change a hidden element, and the held
  // handle's mark would keep the pen from drawing. The open selection is not in the history, so
  // its handles stay.
  if (!objectOpt || !objectOpt->target()) return;
  if (select.isSelected) return;
  objectOpt->Detach();
  ctx.isOpPicIng = false;
  ctx.doubleFigure = false;
}

void Painter::OnBtnLayerClick() {
  ctx.notices->ShowWindow("Win_Layer");
}

void Painter::OnBtnShapeToolClick() {
  engine::Log("Win_ShapeTool");
  ctx.notices->ShowWindow("Win_ShapeTool");
}

void Painter::ChooseShape(drawing::ShapeKind& shape) {
  shapes.Choose(shape);
  ctx.notices->CloseAllWindows();
}

void Painter::OnBtnEraseClick() {
  if (pen.OnBtnEraseClick(ctx.states.Tool())) ctx.states.Change(State::stop);
}

void Painter::OnBtnPressureClick() {
  pen.usePressure = !pen.usePressure;
  engine::Preferences& prefs = engine().preferences();
  prefs.SetInt(kPressurePreference, pen.usePressure ? 1 : 0);
  prefs.Save();
}

void Painter::SetFillGapClose(int n) {
  pen.fillGapClose = fill::ClampGapClose(n);
  engine::Preferences& prefs = engine().preferences();
  prefs.SetInt(kFillGapClosePreference, pen.fillGapClose);
  prefs.Save();
}

void Painter::OnBtnSelectLassoClick() {
  select.OnBtnSelectLassoClick();
  SetSelectLasso(select.lasso);
}

void Painter::SetSelectLasso(bool on) {
  select.SetSelectLasso(on);
  engine::Preferences& prefs = engine().preferences();
  prefs.SetInt(kSelectLassoPreference, on ? 1 : 0);
  prefs.Save();
}

void Painter::SetIsDraging(const selection::DragParames& d) {
  ctx.isOpPicIng = d.isPressed;
  if (d.isPressed) ctx.doubleFigure = true;
}

void Painter::OnBtnInsertTextOkClick() {
  engine::SceneObject* placed = text.OnBtnInsertTextOkClick();
  if (placed && objectOpt) {
    objectOpt->Attach(placed, ctx.currentCamera_());
    objectOpt->Show();
  }
}

void Painter::OnBtnSelectClick() {
  pen.RestorePenForSelection();
  select.OnBtnSelectClick();
}

void Painter::OnBtnPaintBucketClick() {
  pen.KeepPenForBucket();
  ctx.notices->CloseAllWindows();
  ctx.states.Change(State::paintBucket);
}

std::filesystem::path Painter::ColorFile() const {
  return ctx.gameInfo ? drawing::CustomColorFile(ctx.gameInfo->storeRootFile)
                      : std::filesystem::path();
}

void Painter::SetCurrentColor(engine::Color32 color32) {
  pen.SetCurrentColor(ctx.states.Tool(), color32, ColorFile());
}

void Painter::ReadCustomColors() {
  pen.ReadCustomColors(ColorFile());
}

}  // namespace pomelu
