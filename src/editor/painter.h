// Painter: the behaviour on "Main Camera" that owns the editing state — pages, the pen, the tool
// state, the cameras and display widgets of the layers — and carries the editor's named
// operations. Each subsystem defines its own operations of Painter in its own folder (strokes in
// drawing/, history in history/, …); this file declares them and the shared fields. Main thread
// only.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stack>
#include <string>
#include <system_error>
#include <vector>

#include "model/game_info.h"
#include "model/game_state.h"
#include "model/page_obj.h"
#include "projects/page_window.h"
#include "engine/input/input.h"
#include "engine/platform/ads.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "format/project_files.h"
#include "ui/ad_settings.h"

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

  // ----- interstitial advertisement (ui/painter_ads.cpp) -----
  std::string appId = kAdSettings.appId;
  std::string adUnitId = kAdSettings.interstitialAdUnitId;
  std::unique_ptr<engine::AdService> adService = engine::CreatePlatformAdService();
  std::unique_ptr<engine::InterstitialAd> interstitial;  // declared after the service it came from
  // Initialises the advertising SDK with appId and requests the interstitial (on creation).
  void InitializeAds();
  void RequestInterstitial();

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
  // Removes the shape in progress (if any) without a history entry: more fingers came, or the
  // tool changed before the finger lifted.
  void CancelShapeInProgress();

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

 public:
  // ----- page storage (projects/painter_storage.cpp) -----
  // Names fresh project folders under the storage root; made when the folder is first prepared.
  std::unique_ptr<SaveFolder> saveFolder;
  // Picture name of the picture being written; empty when none.
  std::string savingFileName;
  // The last failed page store and how many have failed so far, so that routines waiting for a
  // page to be stored (the page window, saving, playback) can tell a failure from a slow store.
  std::error_code lastPageStoreError;
  int pageStoreFailures = 0;
  // The tip shown when a page cannot be written.
  static constexpr const char* kPageStoreFailedTip = "页面保存失败：存储空间不足或没有写入权限";

  // Start-up: a fresh project folder under the storage root into projectFileName (logged).
  std::error_code PrepareProjectFolder();
  // root/projectFileName.
  std::filesystem::path ProjectFolder() const;
  // Puts page `idx_savePage` away: a changed page is written (SavePage); an unchanged one only
  // leaves the scene. Either way it holds no pixel memory afterwards. A failed write leaves the
  // page live and untouched, and tells the user.
  void MovePageToHardware(int idx_savePage);
  // Stores one page: renders each layer through its save camera, writes the changed layers, the
  // composite of both layers and (page 0) the thumbnail, then clears the page from the scene.
  // Everything but the final one-frame wait runs in the call that starts it.
  engine::Routine SavePage(int pageNum);
  // MovePageToHardware, then waits until page `i` is stored or its store has failed; `*stored`
  // (may be null) tells which. For routines that must not go on before the page is away.
  engine::Routine StorePageAndWait(int i, bool* stored);
  // Writes the picture in `renderTexture` as four quarter files named after `picName`, one
  // compression thread per quarter, all joined before it returns.
  std::error_code SaveRenderTextureDirect(const engine::RenderTarget& renderTexture,
                                          const std::string& picName);
  // Composes layer 1 over layer 0, as the save cameras rendered them, into the target of
  // cameraSaveAllLayers.
  void RenderAllLayersComposite();
  // The 150 × 75 PNG thumbnail of the picture in `rt`, written to `path`.
  std::error_code CreateThumbnail(const engine::RenderTarget& rt,
                                  const std::filesystem::path& path);
  // Reads every layer picture of page `pageNum` from its quarter files (four inflation threads
  // per layer, joined before it returns), marks the page live and leaves its container hidden.
  // Missing or damaged quarters read as transparent; false when any was.
  bool LoadPage(int pageNum);
  // One file of the open project (see project_files.h).
  std::error_code SaveBytesToProjectFile(std::span<const uint8_t> bytes, const std::string& fn);
  std::optional<std::vector<uint8_t>> LoadFile(const std::string& fn);

  // ----- page navigation (core/page_navigation.cpp) -----
  // The page window of the current file version; opening a project makes it anew.
  std::unique_ptr<pomelu::SaveProject> saveProject = std::make_unique<SaveProject105>(*this);
  // True while page operations must do nothing: a play runs or a page is being written.
  bool PageOperationsRefused() const;
  void OnBtnPreviousClick();
  void OnBtnNextClick();
  void OnBtnInsertClick();
  void OnBtnDeleteClick();
  // Removes every page from the scene and empties PageList; the caller supplies the next page.
  void ClearAllPages();
  // Starts the page window; returns at once.
  void ShowPage();
  // Held page-turn button: turn every 0.1 s from 0.1 s on (dir 0 next, otherwise previous),
  // stop, or turn once.
  static constexpr float kTurnPageRepeatSeconds = 0.1f;
  void StartTurnPage(int dir);
  void EndTurnPage(int dir);
  void TurnPage(int dir);
  // Registers the page and page-storage operations by name.
  void RegisterPageOperations();

  // ----- project list (projects/painter_projects_list.cpp) -----
  // The open window "Win_Open" (its WinOpen behaviour lists the saved projects); set by
  // BuildOpenWindow.
  engine::SceneObject* Win_open = nullptr;
  // The open button: fills the open window from the list of saved projects and shows it. Without
  // a list, or with an empty one, the tip says there is no saved project; a list that cannot be
  // read is reported in a tip and left as it is. No window shows in either case.
  void OnBtnOpenClick();
  // Deletes the project folder `filename` under the storage root with everything in it and
  // removes every list entry of that name (the list is rewritten atomically; without a list an
  // empty one is written). A name that is not a plain file name, a list that cannot be read or a
  // folder that cannot be removed is refused with a tip, and then the list is not changed. True
  // when the project is gone.
  bool DeleteSaveFile(const std::string& filename);
  // Opens the saved project `filename` whose list entry gave these versions (written with the
  // project opening; the open window reaches it only through the confirmation box).
  void LoadSaveFile(const std::string& filename, int mainVersion, int subVersion, int releaseNum);
  // Registers "OnBtnOpenClick" and "DeleteSaveFile" (one text argument) by name.
  void RegisterProjectListOperations();

  // ----- saving and opening (projects/painter_project.cpp) -----
  // The save button: the state becomes `save` unless a play runs.
  void OnBtnSaveClick();
  // The handler of state `save`: starts one save routine at a time.
  void SaveProject();
  // Stores every page, writes "projectInfo.data", registers the project in the list and loads
  // the current and previous pages again; a failure is told in a tip and loses nothing saved
  // before.
  engine::Routine SaveProjectFunc();
  // Opens a project of the current release; a damaged table opens what it can. False when
  // nothing could be opened (no table, nothing readable): the open project stays as it was.
  bool LoadSaveFile105(const std::string& filename);
  // The project folder `folder` under the storage root exists (made if missing); false for a
  // name that is not a plain file name or a folder that cannot be made.
  bool PrepareProjectFolderFor(const std::string& folder);
  // A short message to the user (the self-hiding tip) and to the log.
  void ShowTip(const std::string& text);
  void RegisterProjectOperations();
};

}  // namespace pomelu
