// Painter: the behaviour on "Main Camera" that carries the editor's named operations. It is a
// façade: it owns the editor context and one object per subsystem (the pen, strokes, shapes, the
// view, page storage and navigation, saving and opening), gives each tool state its handler,
// registers the operations by name as one-line forwards, and runs the frame. The state lives in
// the subsystem objects (`pen.line_color`, `view.distance`, `ctx.PageList`), which are private:
// the interface reads them through small read-only views (penView(), playView(), pageView(),
// selectionView(), painter_views.h) and changes them only through the operations below; the
// subsystems' own behaviours reach the façade through the typed hooks of the context
// (`ctx.hooks`), which the façade fills in. Tests and benchmarks reach inside through one door,
// PainterInternals (app/painter_internals.h). Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "drawing/pen_state.h"
#include "drawing/shape_tool.h"
#include "drawing/stroke_tool.h"
#include "drawing/text_tool.h"
#include "editor/interstitial.h"
#include "editor/painter_views.h"
#include "engine/platform/background_job.h"
#include "engine/scene/behaviour.h"
#include "fill/paint_bucket.h"
#include "import/import_folder.h"
#include "import/importer.h"
#include "import/picture_import.h"
#include "layers/layer_control.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"
#include "playback/decode_pipeline.h"
#include "playback/gif_export.h"
#include "playback/playback.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"
#include "projects/page_thumbnails.h"
#include "projects/project_io.h"
#include "projects/project_session.h"
#include "projects/sound_track.h"
#include "selection/object_opt.h"
#include "selection/select_tool.h"
#include "view/canvas_view.h"

namespace pomelu::layers {
class LayerManager;
}
namespace pomelu::view {
class OnionSkinView;
}

namespace pomelu {

// What the scene hands the editor before the first frame: the storage root and the canvas size,
// the layer, fixed and save cameras with the views that show them, the pen's start and the
// pinch's pace, and the onion skin's view.
struct SceneSettings {
  std::string storeRoot;
  int width = 0, height = 0;
  std::vector<engine::RawImage*> rawImageList;  // 2 per layer, as EditorContext::rawImageList
  std::vector<engine::Camera*> cameraList;      // same indices as rawImageList
  std::vector<engine::Camera*> fixedCameras;    // one per layer
  std::vector<engine::Camera*> cameraSaves;     // two
  std::vector<engine::RawImage*> savedRawImages;
  engine::Camera* cameraSaveAllLayers = nullptr;
  engine::Color lineColor{0, 0, 0, 1};
  engine::Color eraserColor{1, 1, 1, 1};
  float eraserWidth = 0.05f;
  float penSlider = 0.1f;  // the pen-size slider's start position
  float pinchDistanceFactor = 0.1f;
  view::OnionSkinView* onionSkinView = nullptr;  // may be null
};

class Painter : public engine::Behaviour {
 public:
  Painter();
  ~Painter() override;

 private:
  // Tests and benchmarks reach the subsystems through it; nothing else does.
  friend struct PainterInternals;

  // ----- the editor context and the subsystems -----
  EditorContext ctx;
  drawing::PenState pen;
  // The one input path of the canvas tools (the pen, the shapes, the bucket, the selection).
  CanvasController canvas{ctx};
  drawing::StrokeTool stroke{ctx, pen};
  drawing::ShapeTool shapes{ctx, pen};
  drawing::TextTool text{ctx, pen};
  view::CanvasView view{ctx};
  fill::PaintBucket bucket{ctx, pen.paintBucket_color, pen.fillGapClose};
  // The picture handles' frame, built by the interface (null in a bare scene).
  selection::ObjectOpt* objectOpt = nullptr;
  selection::SelectTool select{ctx};
  projects::PageStore store{ctx};
  projects::PageNavigator pages{ctx, store};
  projects::ProjectIo io{ctx, store, pages};
  // Unsaved work, the journal, new projects and names.
  projects::ProjectSession session{ctx, store, pages, io};
  projects::PageThumbnails thumbnails{ctx, store};
  projects::SoundTrack soundTrack{ctx};
  InterstitialRequest ads;
  layers::LayerControl layerPanel{ctx};
  // Play and export share the decode pipeline; it outlives both.
  playback::PlaybackHooks playHooks;
  playback::DecodePipeline pipeline;
  playback::Playback playback{ctx, pipeline, playHooks};
  playback::GifExport exporter{ctx, pipeline, playHooks, playback.interval};
  // Tutorial: the root object of its pages (set by the interface), and whether one was started
  // whose end has not been handled yet.
  engine::SceneObject* tutorial = nullptr;
  bool hasTutorial = false;
  // What the interface reads.
  PenView penView_{ctx, pen};
  PlaybackView playView_{ctx, playback, exporter};
  PageView pageView_{ctx, store, pages};
  SelectionView selectionView_{ctx, select};
  // An import's reading and writing run on a thread of their own (painter_import.cpp), which
  // touches only the shared state it was handed; the job joins it when the editor goes.
  bool importing_ = false;  // a file is being looked over, read or written
  std::shared_ptr<importing::PagesImport> importRun_;  // while pages are written
  engine::BackgroundJob importJob_{"import"};
  ImportList importList_;
  engine::BackgroundJob listJob_{"import folder listing"};
  SoundView soundView_{ctx};

 public:
  // ----- frame loop -----
  void Awake() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // ----- what the interface reads -----
  const PenView& penView() const { return penView_; }
  const PlaybackView& playView() const { return playView_; }
  const PageView& pageView() const { return pageView_; }
  const SelectionView& selectionView() const { return selectionView_; }
  const SoundView& soundView() const { return soundView_; }
  // The state the editor is in, and the canvas tool (the state a canvas gesture returns to).
  State state() const { return ctx.gameState.state; }
  State tool() const { return ctx.states.Tool(); }
  // A canvas tool holds a gesture (its finger is down).
  bool inGesture() const { return canvas.InGesture(); }
  const OnionSkin& onionSkin() const { return ctx.onionSkin; }
  // Page `page`'s thumbnail, if a fresh one is kept (null otherwise); any kept one, fresh or not,
  // to show until a fresh one is made.
  std::shared_ptr<engine::Texture> Thumbnail(int page) const { return thumbnails.Find(page); }
  std::shared_ptr<engine::Texture> KeptThumbnail(int page) const {
    return thumbnails.FindAny(page);
  }

  // ----- wiring, before the first frame -----
  void ApplySceneSettings(const SceneSettings& s);
  // The interface that shows tips, questions, windows and the loading indicator.
  void SetNotices(Notices* notices) { ctx.notices = notices; }
  // The picture handles' frame: the selection and inserted texts put it around their picture.
  void SetHandleFrame(selection::ObjectOpt* frame);
  void SetTutorialRoot(engine::SceneObject* root) { tutorial = root; }
  void SetTextInput(engine::InputField* field) { text.text_inserted = field; }
  // The play canvas and the image in it that shows the pictures of a play.
  void SetPlayCanvas(engine::SceneObject* canvas, engine::RawImage* image);
  // The layers window's manager follows the chosen layer; its rows reach the façade through the
  // context's hooks.
  void Connect(layers::LayerManager& manager) const;
  // Page turns write the pages that leave the window on a background thread (the application
  // does; tests and benchmarks choose).
  void SetWritePagesInBackground(bool on) { store.writeInBackground = on; }
  // The moment new project folders are named after (empty: the device's clock).
  void SetProjectFolderClock(SaveFolder::Clock clock) { store.folderClock = std::move(clock); }

  // ----- operations, also callable by name -----
  // The pen's frame in `stop` and in `draw`.
  void GameStop() { canvas.Frame(stroke); }
  void GameDraw() { canvas.Frame(stroke); }
  void OnBtnUndoClick();
  void OnBtnRedoClick();
  void ResetScaleAndMove() { view.ResetScaleAndMove(); }
  void OnBtnShapeToolClick();
  void OnBtnDrawStraightLineClick() { ChooseShape(shapes.straightLine); }
  void OnBtnDrawRectangleClick() { ChooseShape(shapes.rectangle); }
  void OnBtnDrawCircleClick() { ChooseShape(shapes.circle); }
  void OnBtnEraseClick();
  void OnBtnPaintBucketClick();
  void PaintBucket() { canvas.Frame(bucket); }
  // A handle is held (or let go): canvas touches are not the tools' meanwhile.
  void SetIsDraging(const selection::DragParames& d);
  void OnBtnSelectClick();
  void OnBtnInsertTextClick() { text.OnBtnInsertTextClick(); }
  // Places the typed text and puts the handles around it.
  void OnBtnInsertTextOkClick();
  void SelectLines() { canvas.Frame(select); }
  void OnBtnCutPicClick() { select.OnBtnCutPicClick(); }
  void OnBtnCopyPicClick() { select.OnBtnCopyPicClick(); }
  void OnBtnSelectOkClick() { select.OnBtnSelectOkClick(); }
  void OnBtnSelectCancelClick() { select.OnBtnSelectCancelClick(); }
  // The switch between the rectangle and the free-form selection.
  // The switch between the rectangle and the free-form selection, kept in the preferences.
  void OnBtnSelectLassoClick();
  void SetSelectLasso(bool on);
  // A swatch: the colour the swatches set now (the bucket's or the pen's); no custom colour.
  void SetChosenColor(engine::Color c) { pen.SetChosenColor(ctx.states.Tool(), c); }
  void CancelSelectedPic() { select.CancelSelectedPic(); }
  void OnBtnCpyClick() { select.OnBtnCpyClick(); }
  void SetCurrentColor(engine::Color32 color32);
  std::stack<engine::Color32> GetCustomColor32Stack() const { return pen.GetCustomColor32Stack(); }
  void ReadCustomColors();
  void OnPenSizeChanged(float v) { pen.OnPenSizeChanged(v); }
  void OnEraseSizeChanged(float v) { pen.OnEraseSizeChanged(v); }
  // The pen window's pressure switch: strokes follow the pressure or not, kept in the
  // preferences.
  void OnBtnPressureClick();
  // The bucket window's "close gaps up to N px": the widest gap in the line a fill treats as
  // closed, clamped to 0..8 (0: the exact fill), kept in the preferences.
  void SetFillGapClose(int n);
  void OnBtnPreviousClick() { pages.OnBtnPreviousClick(); }
  void OnBtnNextClick() { pages.OnBtnNextClick(); }
  void OnBtnInsertClick() { pages.OnBtnInsertClick(); }
  void OnBtnDeleteClick() { pages.OnBtnDeleteClick(); }
  void JumpToPage(int i) { pages.JumpToPage(i); }
  void OnBtnDuplicatePageClick() { pages.OnBtnDuplicatePageClick(); }
  void OnBtnMovePageBackClick() { pages.OnBtnMovePageBackClick(); }
  void OnBtnMovePageForwardClick() { pages.OnBtnMovePageForwardClick(); }
  // Page `from` to place `to`, the current page staying current (the page strip's drop); false
  // when refused.
  bool MovePage(int from, int to) { return pages.MovePage(from, to); }
  void ShowPage() { pages.ShowPage(); }
  void StartTurnPage(int dir) { pages.StartTurnPage(dir); }
  void EndTurnPage(int dir) { pages.EndTurnPage(dir); }
  void TurnPage(int dir) { pages.TurnPage(dir); }
  void OnBtnSaveClick() { io.OnBtnSaveClick(); }
  void OnBtnOpenClick() { io.OnBtnOpenClick(); }
  // The menu's new project and rename (the rename window), and the name it gives.
  void OnBtnNewProjectClick() { session.NewProject(); }
  void OnBtnRenameClick();
  bool RenameProject(const std::string& name) { return session.Rename(name); }
  // The open project's name as the user sees it: its own, or its folder's time stamp; and the
  // name the user gave it (empty: none).
  std::string projectName() const;
  const std::string& projectNameGiven() const { return ctx.projectName; }
  // Whether the open project holds work that no save kept.
  bool hasUnsavedWork() const { return session.HasUnsavedWork(); }
  // Deletes a saved project beside the frames; `done(deleted)` follows in a later frame. False
  // when refused at once (a name that is no plain file name, a deletion under way).
  bool DeleteSaveFile(const std::string& filename, std::function<void(bool deleted)> done = {}) {
    return io.DeleteSaveFile(filename, std::move(done));
  }
  void LoadSaveFile(const std::string& filename, int mainVersion, int subVersion, int releaseNum) {
    io.LoadSaveFile(filename, mainVersion, subVersion, releaseNum);
  }
  // Projects of earlier releases.
  void LoadOldFile(const std::string& filename, int releaseNum) {
    io.old.LoadOldFile(filename, releaseNum);
  }
  bool ConvertFileInfo4() { return io.old.ConvertFileInfo4(); }
  // "12 / 200" while an older project is converted; empty otherwise.
  std::string conversionProgress() const { return io.old.progressText(); }
  void Tutorial();
  void OnBtnHelpClick();
  // Layers panel.
  void OnBtnLayerClick();
  void ShowLayer(const LayerItemParames& p) { layerPanel.ShowLayer(p); }
  void ChangeTransparency(const LayerItemParames& p) { layerPanel.ChangeTransparency(p); }
  void ChangeCurrentLayer(int id) { layerPanel.ChangeCurrentLayer(id); }
  // The onion skin window: which pages show behind the current one.
  void SetOnionSkin(const OnionSkin& settings) { ctx.onionSkin = settings; }
  // The page strip: makes page `page`'s thumbnail (reading the page) when the kept one is stale,
  // or forgets it.
  std::shared_ptr<engine::Texture> MakeThumbnail(int page) { return thumbnails.Make(page); }
  void ForgetThumbnail(int page) { thumbnails.Forget(page); }
  // How many thumbnails the strip shows at once: the kept ones are bounded by it.
  void FitThumbnailsTo(int shownAtOnce) { thumbnails.FitTo(shownAtOnce); }

  // Play and export.
  void OnBtnPlayClick() { playback.OnBtnPlayClick(exporter.busy()); }
  void UpdateFrame() { playback.UpdateFrame(); }
  void LoadPageForPlay() { playback.LoadPageForPlay(); }
  void OnBtnRecClick() { playback.OnBtnRecClick(); }
  std::string OnPlaySpeedChanged(float v) { return playback.OnPlaySpeedChanged(v); }
  // A video carries the sound as the project's folder holds it: a sound imported, moved or
  // removed since the last save is saved first.
  void OnBtnExportClick();
  // The export window's choices: the kind, then the export.
  void OnBtnExportGifClick() { ExportAs(playback::ExportKind::kGif); }
  void OnBtnExportMp4Click() { ExportAs(playback::ExportKind::kMp4); }
  void ExportAs(playback::ExportKind kind) {
    if (!exporter.busy()) exporter.kind = kind;
    OnBtnExportClick();
  }
  void ExportGif() { exporter.ExportGif(); }

  // Import (also by script). A PNG or JPEG laid on the current layer of the current page, fitted to
  // the page, as one undoable step; an animated GIF or a folder of numbered PNGs made into new
  // pages after the current one, one picture a page on the current layer, after a question that
  // says how many. A file that cannot be read whole, or is past the size bounds, is refused with a
  // tip and changes nothing.
  void ImportPicture(const std::string& path);
  void ImportPages(const std::string& path);
  // Brings in `path` as what `kind` says: the one place that turns a kind into its import.
  void Import(const std::filesystem::path& path, importing::ImportKind kind);
  // The Import window's list (painter_views.h), listed each time the window opens; a row
  // imports its entry by its kind.
  const ImportList& importList() const { return importList_; }
  void OnBtnImportClick();
  void ImportListed(int index);
  // The project's sound (also by script): a sound file imported (decoded off the main thread;
  // refused with a tip; a sound already there is replaced after a question), removed after a
  // question, muted for the play, moved to begin at page index N. Kept by the next save.
  void ImportSound(const std::string& path) { soundTrack.ImportSound(path); }
  void RemoveSound() { soundTrack.RemoveSound(); }
  void MuteSound(bool muted) { soundTrack.MuteSound(muted); }
  void SetSoundOffset(int pages) { soundTrack.SetSoundOffset(pages); }

 private:
  void RegisterOperations();
  void RegisterPanelOperations();
  // The typed hooks of the context, to this façade's operations.
  void FillHooks();
  // The first start asks whether to show the tutorial, once per installation.
  void AskFirstStart();
  // Once the tutorial has hidden itself: the end, handled once. It takes away what the tutorial
  // left, the current page twice, but never a page the user had drawn on before it began.
  void EndTutorialIfDone();
  // The pages there were, with content, when the tutorial began.
  std::vector<const PageObj*> pagesBeforeTutorial_;
  void RegisterStates();
  void ChooseShape(drawing::ShapeKind& shape);
  // After an undo or redo: the handles around a placed element go, and the tools are free.
  void DropPlacedHandles();
  // Before another page becomes current: the handles go, the open selection is finished on its
  // page, and the tools are free.
  void FinishPlacedForPageTurn();
  // Tells why an import was refused (`key` of the language tables).
  void RefuseImport(const std::string& key);
  // No import is under way and page operations are allowed.
  bool ImportMayStart();
  engine::Routine ImportPictureOffFrame(std::filesystem::path path);
  // Looks the source over, then asks whether to make its pages.
  engine::Routine ImportPagesOffFrame(std::filesystem::path path);
  engine::Routine ListImportFolderOffFrame();
  // Writes the pages `run` names (their names claimed) and puts them after the current one.
  engine::Routine WriteImportedPages(std::shared_ptr<importing::PagesImport> run);
  // The custom colour file of the storage root (empty without one).
  std::filesystem::path ColorFile() const;
};

}  // namespace pomelu
