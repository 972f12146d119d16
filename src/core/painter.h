// Painter: the behaviour on "Main Camera" that owns the editing state — pages, the pen, the tool
// state, the cameras and display widgets of the layers — and carries the editor's named
// operations. Each subsystem defines its own operations of Painter in its own folder (strokes in
// drawing/, history in history/, …); this file declares them and the shared fields. Main thread
// only.
#pragma once

#include <deque>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "core/game_info.h"
#include "core/game_state.h"
#include "core/page_obj.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu {

class UIManager;

class Painter : public engine::Behaviour {
 public:
  Painter();
  ~Painter() override;

  // ----- scene references and settings, filled in by the scene before the first frame -----
  std::vector<engine::RawImage*> rawImages;  // 2 per layer: [2k] current page, [2k+1] previous
  std::vector<engine::Camera*> cameras;      // same indices as rawImages
  std::vector<engine::Camera*> fixed_camera_list;  // one per layer, start-up view
  std::vector<engine::Camera*> cameraSaves;        // two, for the page at the save place
  std::vector<engine::RawImage*> savedRawImages;   // two, showing cameraSaves' renders
  engine::Camera* cameraSaveAllLayers = nullptr;
  engine::RawImage* rawImagePlayPage = nullptr;
  engine::RectTransform* UIcontainer = nullptr;
  engine::Text* Text_PageNum = nullptr;
  UIManager* uimanager = nullptr;
  engine::SceneObject* Panel_botom_container = nullptr;  // the panel of further tools
  engine::SceneObject* Btn_PenColor = nullptr;
  engine::SceneObject* Btn_EraseSize = nullptr;
  engine::Image* image_btn_erase = nullptr;  // the picture of the eraser/pen mode button
  engine::Color line_color{0, 0, 0, 1};
  engine::Color eraser_color{1, 1, 1, 1};
  float eraser_width = 0.05f;
  float scrollbar_value = 0.1f;  // start-up position of the pen-size slider
  float margin = 0;              // share of the screen width kept free at each side

  // ----- values on creation -----
  engine::Color paintBucket_color{1, 235 / 255.0f, 4 / 255.0f, 1};
  engine::Color rectColor{0, 1, 0, 1};
  bool firstIn = true;
  bool save_firstIn = true;
  int interval = 100;
  engine::Vec2 cameraPosition;
  float distance = 60;
  float thresholdScaler = 10;
  float thresholdMove = 5;
  float distanceFactor = 0.1f;
  float moveFactor = 0.001f;
  float maxDistance = 100;
  float minDistance = 5;
  float ScaleMoveFixedFactor = 0.045f;
  int cur_saveing_page = -1;

  // ----- editing state -----
  GameState gameState;
  std::unique_ptr<GameInfo> gameInfo;
  PictureNames pictureNames;
  std::vector<std::unique_ptr<PageObj>> PageList;
  PageObj* currentPage = nullptr;
  int cur_p = 0;
  int last_p = 0;
  int currentLayerId = 0;

  engine::Color line_color_old, line_color_saved;
  float line_width = 0.01f, line_width_old = 0;
  bool erase_flag = false;
  bool paintBucket_flag = false;

  std::vector<engine::RawImage*> rawImageList;
  std::vector<engine::Camera*> cameraList;
  engine::Camera* canvasCamera = nullptr;

  int ScreenWidth = 0, ScreenHeight = 0, width = 0, height = 0, pixsCnt = 0;
  engine::Vec2 screenCenter;
  float defaultScale = 0;
  engine::Vec3 canvas_world_position_left_botom_point, canvas_world_position_right_top_point;
  float canvas_width_in_world = 0, canvas_heigh_in_world = 0;
  std::string projectFileName;

  bool play_flag = false;
  bool isSaveingPage = false;
  bool hasTutorial = false;
  bool m_IsSingleFinger = false;
  bool doubleFigure = false;
  bool isAdShowed = false;

  // ----- freehand strokes (drawing/strokes.cpp) -----
  engine::PolylineRenderer* lineRenderer = nullptr;
  engine::ObjectRef lineObject;  // the stroke being drawn; lineRenderer is valid while it lives
  engine::Vec3 position;         // the last accepted sample; kept across strokes
  int index = 0;
  int LengthOfLineRenderer = 0;
  static constexpr double kSampleDistance = 0.0025;  // world units

  // ----- shape tools (drawing/shapes.cpp) -----
  engine::Vec2 SelectStartScreenPosition;
  bool draw_straight_line = false;
  bool draw_hollow_rectangle = false;
  bool draw_Circle = false;
  engine::ObjectRef shapeElement;  // the element of the shape in progress
  engine::PolylineRenderer* straight_line_lineRenderer = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_top = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_right = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_bottom = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_left = nullptr;
  engine::PolylineRenderer* circle_lineRenderer = nullptr;
  std::vector<engine::Vec3> points;

  void OnBtnShapeToolClick();
  void OnBtnDrawStraightLineClick();
  void OnBtnDrawRectangleClick();
  void OnBtnDrawCircleClick();
  void DrawStraightLine();
  void DrawRectangle();
  void DrawCircle();
  void DrawStraightLineBegan();
  void DrawStraightLineing();
  void DrawRectangleBegan();
  void DrawRectangleing();
  void DrawCircleBegan();
  void DrawCircleing();

  // ----- pen, eraser and custom colours (drawing/pen.cpp) -----
  std::deque<engine::Color32> custom_color_queue;
  void OnBtnEraseClick();
  void SetCurrentColor(engine::Color32 color32);
  std::stack<engine::Color32> GetCustomColor32Stack();
  // Reads "app_info.data" of the storage root into custom_color_queue (start-up).
  void ReadCustomColors();
  // Pen-size and eraser-size sliders (values 0..1).
  void OnPenSizeChanged(float v);
  void OnEraseSizeChanged(float v);

  // ----- frame loop and states (core/painter.cpp) -----
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void GameStop();
  engine::Camera* currentCamera_() const;
  engine::Camera* current_fixed_camera() const;
  // Puts every layer camera in front of its layer as the canvas camera stands at the origin.
  void PlaceLayerCameras();
  PageContext pageContext();

  void CleanLayer(int pageNum, int idx_layer);
  void MoveToCurrentPageCam(PageObj& page);
  void MoveToLastPageCam(PageObj& page);
  void MoveToHidePageCam(PageObj& page);
  void MoveToSavePageCam(PageObj& page);

  // ----- freehand strokes (drawing/strokes.cpp) -----
  void BeginDrawLine();
  void GameDraw();
  void FinishDrawLine();
  void DeleteCurrLine();
  void SetLineRenderProperty(engine::SceneObject* go);

  // ----- canvas view (view/canvas_op.cpp) -----
  engine::Vec2 oldPosition1, oldPosition2;
  float touchDistance = 0;
  float accumulationTouchDistance = 0;
  float currentAccumulationMoveDistance1 = 0, currentAccumulationMoveDistance2 = 0;
  engine::Vec2 accumulationDeltaTouchDistance1, accumulationDeltaTouchDistance2;
  engine::Vec2 dirVector;
  void CanvasOp();
  void ScalerAndMoveCam();
  void ScaleCamera();
  void MoveCamera(engine::Vec2 vMove);
  void ResetScaleAndMove();
  // Desktop: the mouse wheel zooms, a middle or right drag pans (any tool state but play).
  void DesktopViewInput();

  // ----- history (history/painter_history.cpp) -----
  void AddAddLineCommand();
  bool addLineCommandUndo();
  bool addLineCommandRedo();
  void OnBtnUndoClick();
  void OnBtnRedoClick();

  // The engine's input, for the handlers.
  const engine::Input& input() const;
  // True when the point (screen pixels) of a finger is over an interface element.
  bool TouchOverUI(const engine::Touch& t) const;
  engine::Vec3 TouchWorldPoint(const engine::Touch& t) const;

 private:
  void RegisterOperations();
  engine::Vec2 last_mouse_;
};

}  // namespace pomelu
