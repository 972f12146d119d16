// Painter: the behaviour on "Main Camera" that carries the editor's named operations. It is a
// façade: it owns the editor context and one object per subsystem (the pen, strokes, shapes, the
// view, page storage and navigation, saving and opening), gives each tool state its handler,
// registers the operations by name as one-line forwards, and runs the frame. The state lives in
// the subsystem objects (`pen.line_color`, `view.distance`, `ctx.PageList`). Main thread only.
#pragma once

#include <filesystem>
#include <stack>
#include <string>

#include "drawing/pen_state.h"
#include "drawing/shape_tool.h"
#include "drawing/stroke_tool.h"
#include "drawing/text_tool.h"
#include "editor/interstitial.h"
#include "engine/scene/behaviour.h"
#include "fill/paint_bucket.h"
#include "layers/layer_control.h"
#include "selection/object_opt.h"
#include "selection/select_tool.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"
#include "playback/decode_pipeline.h"
#include "playback/gif_export.h"
#include "playback/playback.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"
#include "projects/page_thumbnails.h"
#include "projects/project_io.h"
#include "view/canvas_view.h"

namespace pomelu {

class Painter : public engine::Behaviour {
 public:
  Painter();
  ~Painter() override;

  // ----- the editor context and the subsystems -----
  EditorContext ctx;
  drawing::PenState pen;
  // The one input path of the canvas tools (the pen, the shapes, the bucket, the selection).
  CanvasController canvas{ctx};
  drawing::StrokeTool stroke{ctx, pen};
  drawing::ShapeTool shapes{ctx, pen};
  drawing::TextTool text{ctx, pen};
  view::CanvasView view{ctx};
  fill::PaintBucket bucket{ctx, pen.paintBucket_color};
  // The picture handles' frame, built by the interface (null in a bare scene).
  selection::ObjectOpt* objectOpt = nullptr;
  selection::SelectTool select{ctx, pen.eraser_color};
  projects::PageStore store{ctx};
  projects::PageNavigator pages{ctx, store};
  projects::ProjectIo io{ctx, store, pages};
  projects::PageThumbnails thumbnails{ctx, store};
  InterstitialRequest ads;
  layers::LayerControl layerPanel{ctx};
  // Play and export share the decode pipeline; it outlives both.
  playback::PlaybackHooks playHooks;
  playback::DecodePipeline pipeline;
  playback::Playback playback{ctx, pipeline, playHooks};
  playback::GifExport exporter{ctx, pipeline, playHooks, playback.interval};

  // ----- frame loop -----
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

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
  void CancelSelectedPic() { select.CancelSelectedPic(); }
  void OnBtnCpyClick() { select.OnBtnCpyClick(); }
  void SetCurrentColor(engine::Color32 color32);
  std::stack<engine::Color32> GetCustomColor32Stack() const { return pen.GetCustomColor32Stack(); }
  void ReadCustomColors();
  void OnPenSizeChanged(float v) { pen.OnPenSizeChanged(v); }
  void OnEraseSizeChanged(float v) { pen.OnEraseSizeChanged(v); }
  void OnBtnPreviousClick() { pages.OnBtnPreviousClick(); }
  void OnBtnNextClick() { pages.OnBtnNextClick(); }
  void OnBtnInsertClick() { pages.OnBtnInsertClick(); }
  void OnBtnDeleteClick() { pages.OnBtnDeleteClick(); }
  void JumpToPage(int i) { pages.JumpToPage(i); }
  void OnBtnDuplicatePageClick() { pages.OnBtnDuplicatePageClick(); }
  void OnBtnMovePageBackClick() { pages.OnBtnMovePageBackClick(); }
  void OnBtnMovePageForwardClick() { pages.OnBtnMovePageForwardClick(); }
  void ShowPage() { pages.ShowPage(); }
  void StartTurnPage(int dir) { pages.StartTurnPage(dir); }
  void EndTurnPage(int dir) { pages.EndTurnPage(dir); }
  void TurnPage(int dir) { pages.TurnPage(dir); }
  void OnBtnSaveClick() { io.OnBtnSaveClick(); }
  void OnBtnOpenClick() { io.OnBtnOpenClick(); }
  bool DeleteSaveFile(const std::string& filename) { return io.DeleteSaveFile(filename); }
  void LoadSaveFile(const std::string& filename, int mainVersion, int subVersion, int releaseNum) {
    io.LoadSaveFile(filename, mainVersion, subVersion, releaseNum);
  }
  // Projects of earlier releases.
  void LoadOldFile(const std::string& filename, int releaseNum) {
    io.old.LoadOldFile(filename, releaseNum);
  }
  bool ConvertFileInfo4() { return io.old.ConvertFileInfo4(); }
  // Tutorial: the root object of its pages (set by the interface), and whether one was started
  // whose end has not been handled yet.
  engine::SceneObject* tutorial = nullptr;
  bool hasTutorial = false;
  void Tutorial();
  void OnBtnHelpClick();
  // Layers panel.
  void OnBtnLayerClick();
  void ShowLayer(const LayerItemParames& p) { layerPanel.ShowLayer(p); }
  void ChangeTransparency(const LayerItemParames& p) { layerPanel.ChangeTransparency(p); }
  void ChangeCurrentLayer(int id) { layerPanel.ChangeCurrentLayer(id); }

  // Play and export.
  void OnBtnPlayClick() { playback.OnBtnPlayClick(exporter.busy()); }
  void UpdateFrame() { playback.UpdateFrame(); }
  void LoadPageForPlay() { playback.LoadPageForPlay(); }
  void OnBtnRecClick() { playback.OnBtnRecClick(); }
  std::string OnPlaySpeedChanged(float v) { return playback.OnPlaySpeedChanged(v); }
  void OnBtnExportClick() { exporter.OnBtnExportClick(playback.busy()); }
  // The export window's choices: the kind, then the export.
  void OnBtnExportGifClick() { ExportAs(playback::ExportKind::kGif); }
  void OnBtnExportMp4Click() { ExportAs(playback::ExportKind::kMp4); }
  void ExportAs(playback::ExportKind kind) {
    if (!exporter.busy()) exporter.kind = kind;
    OnBtnExportClick();
  }
  void ExportGif() { exporter.ExportGif(); }

 private:
  void RegisterOperations();
  void RegisterPanelOperations();
  // The first start asks whether to show the tutorial, once per installation.
  void AskFirstStart();
  // Once the tutorial has hidden itself: the end, handled once. It takes away what the tutorial
  // left, the current page twice, but never a page the user had drawn on before it began.
  void EndTutorialIfDone();
  // The pages there were, with content, when the tutorial began.
  std::vector<const PageObj*> pagesBeforeTutorial_;
  void RegisterStates();
  void ChooseShape(drawing::ShapeKind& shape);
  // The custom colour file of the storage root (empty without one).
  std::filesystem::path ColorFile() const;
};

}  // namespace pomelu
