// The editor context: what the subsystems share and meet through — the pages and the current
// page, the tool state, the layer cameras and their views, the screen facts, the open project's
// folder name, the flags every page operation reads, and the interface as Notices. Subsystems
// hold a reference to it and never to each other. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "model/game_info.h"
#include "model/game_state.h"
#include "model/notices.h"
#include "model/onion_skin.h"
#include "model/page_obj.h"
#include "model/project_sound.h"
#include "model/tool_state.h"

namespace engine {
class Engine;
}

namespace pomelu {

// The façade's operations that behaviours of the subsystems (a handle, a layer row, a close
// button) call when the user works them. The façade fills them in; each is typed, so that a call
// that would reach nothing cannot compile. An empty hook (a bare scene) does nothing.
struct EditorHooks {
  // A picture handle is pressed (true) or let go (false).
  std::function<void(bool pressed)> handleHeld;
  // The selection is given up, as by its Cancel button.
  std::function<void()> cancelSelection;
  // A layer row: its eye, its opacity slider, its name.
  std::function<void(const LayerItemParames&)> showLayer;
  std::function<void(const LayerItemParames&)> changeTransparency;
  std::function<void(int layerId)> changeCurrentLayer;
  // A page operation is about to make another page current (a turn, a jump, insert, delete,
  // duplicate, their undo and redo, all pages cleared): whatever handles stand on the page shown
  // now are finished there first, so nothing is left on a page that goes out of sight.
  std::function<void()> pageTurned;
};

struct EditorContext {
  EditorContext();
  EditorContext(const EditorContext&) = delete;
  EditorContext& operator=(const EditorContext&) = delete;

  // The behaviour that hosts the editor ("Main Camera"): routines and repeating timers run on it.
  engine::Behaviour* host = nullptr;
  engine::Engine& engine() const;
  engine::Scene& scene() const;
  const engine::Input& input() const;
  // Seconds of the frame being run, from the engine's clock.
  float deltaTime() const;

  // ----- tool state -----
  GameState gameState;
  ToolStates states{gameState};
  // A gesture has just begun (one finger went down, or a second came): the next pinch frame takes
  // the finger positions afresh.
  bool m_IsSingleFinger = false;
  // A picture handle has been pressed since the selection's last OK or Cancel / is held now:
  // canvas touches start nothing meanwhile (the canvas controller's gate).
  bool doubleFigure = false;
  bool isOpPicIng = false;
  // A press that went to the interface (or came while a handle is in use) is down: the canvas
  // controller sets it and clears it when that finger lifts or slides onto the canvas as a press.
  bool isTouchUI = false;
  // The page the canvas gesture in progress began on (set by the canvas controller; null
  // without one): a page turn mid-gesture keeps it live, so its element is finished whole there.
  const PageObj* gesturePage = nullptr;
  // A word on what the last canvas tool did with a touch, for diagnostics.
  std::string debugText;

  // ----- pages -----
  std::unique_ptr<GameInfo> gameInfo;
  PictureNames pictureNames;
  std::vector<std::unique_ptr<PageObj>> PageList;
  PageObj* currentPage = nullptr;
  int cur_p = 0;
  int last_p = 0;
  int currentLayerId = 0;
  // Which pages around the current one show behind it (the onion window sets it).
  OnionSkin onionSkin;
  PageContext pageContext();
  // True while `page` is one of PageList's pages (a pointer kept across frames may outlive it).
  bool HasPage(const PageObj* page) const;
  // The open project's folder under the storage root.
  std::string projectFileName;
  // The name the user gave the open project (empty: none; the folder's time stamp names it).
  std::string projectName;
  // The open project's sound (none by default), its settings and what its folder lacks.
  ProjectSound sound;
  // A play runs / a page is being written: page operations must do nothing meanwhile.
  bool play_flag = false;
  bool isSaveingPage = false;

  // ----- cameras and views, filled in by the scene before the first frame -----
  std::vector<engine::RawImage*> rawImageList;  // 2 per layer: [2k] current page, [2k+1] previous
  std::vector<engine::Camera*> cameraList;      // same indices as rawImageList
  std::vector<engine::Camera*> fixed_camera_list;  // one per layer, start-up view
  std::vector<engine::Camera*> cameraSaves;        // two, for the page at the save place
  std::vector<engine::RawImage*> savedRawImages;   // two, showing cameraSaves' renders
  engine::Camera* cameraSaveAllLayers = nullptr;
  engine::RawImage* rawImagePlayPage = nullptr;
  engine::Camera* canvasCamera = nullptr;
  engine::Camera* currentCamera_() const;
  engine::Camera* current_fixed_camera() const;

  // ----- screen facts, set at start-up -----
  int ScreenWidth = 0, ScreenHeight = 0, width = 0, height = 0, pixsCnt = 0;
  engine::Vec2 screenCenter;
  float defaultScale = 0;
  engine::Vec3 canvas_world_position_left_botom_point, canvas_world_position_right_top_point;
  float canvas_width_in_world = 0, canvas_heigh_in_world = 0;
  // The scale at which a screen-sized picture at 100 pixels per unit exactly covers the
  // start-up view of the 60° camera at depth 1 (as the layer's own picture does): pixel for
  // pixel, edges included. (defaultScale is a little short of it.)
  float PictureScale() const;

  // ----- the interface -----
  Notices* notices = &null_notices_;
  // Puts the view back to the start-up zoom and place (the view subsystem fills it in).
  std::function<void()> resetView;
  // Returns once every page written in the background is in its files (the page store fills it
  // in): whoever reads the project's pictures from the folder calls it first.
  std::function<void()> finishPageWrites;
  // True while a page write started in the background has not reached its files (the page store
  // fills it in): a reader that must not wait in a frame reads the folder once it is false.
  std::function<bool()> pageWritesPending;
  // What the subsystems' own behaviours call on the façade.
  EditorHooks hooks;

  // True when the point of a finger is over an interface element.
  bool TouchOverUI(const engine::Touch& t) const;
  // The touch went down on an interface object that keeps its drag (a slider): it is never the
  // canvas's, even once it leaves the object.
  bool TouchHeldByUI(const engine::Touch& t) const;
  // The canvas-plane world point under a finger.
  engine::Vec3 TouchWorldPoint(const engine::Touch& t) const;
  engine::Vec3 ScreenWorldPoint(engine::Vec2 screen) const;

  // Where a page stands in the scene.
  static void MoveToCurrentPageCam(PageObj& page);
  static void MoveToLastPageCam(PageObj& page);
  static void MoveToHidePageCam(PageObj& page);
  static void MoveToSavePageCam(PageObj& page);
  // Removes every element of layer `idx_layer` of page `pageNum` from the scene.
  void CleanLayer(int pageNum, int idx_layer);

 private:
  NullNotices null_notices_;
};

}  // namespace pomelu
