// Lines as touchable and outlined objects, and closing a selection from another button:
//   - lineCollider follows a drag with a line and, on release, leaves a line object with a
//     polygon collider that outlines the dragged path at the line's width, so touches can hit it;
//   - AddBorder draws a closed border line along the edges of its own camera's view;
//   - MyOutLine has an outline camera render before its own camera does;
//   - HideSelf is a close button that hides its own object and cancels the open selection.
// Each is a behaviour of its own scene object, apart from the tool states. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "model/editor_context.h"

namespace pomelu::selection {

// A 2D polygon in the object's local plane that touches can hit.
class PolygonCollider : public engine::Component {
 public:
  std::vector<std::vector<engine::Vec2>> paths;
  void SetPath(size_t i, std::vector<engine::Vec2> path);
  // True when the world point lies inside one of the paths (even-odd rule; edges count in).
  bool OverlapPoint(engine::Vec2 world) const;
};

class lineCollider : public engine::Behaviour {
 public:
  engine::PolylineRenderer* drawingLine = nullptr;
  // The template of the line left behind (a polyline and a polygon collider); without one
  // registered, such an object is made directly.
  std::string colliderLineTemplate = "colliderLine";
  float minTouchDistance = 0.1f;  // world units
  engine::Camera* mainCamera = nullptr;
  bool tmpIsMouseDown = false;
  engine::Vec3 tmpTouchPos, lastPos, tmpStartPoint, tmpEndPoint;
  std::vector<engine::Vec3> touchPosList;
  float colliderWidth = 0;
  std::vector<engine::Vec2> pointList2;

  void Start() override;
  void Update() override;
  void OnPressScreen(engine::Vec3 pressPos);
  void OnTouchScreen(engine::Vec3 touchPos);
  void OnReleaseScreen(engine::Vec3 releasePos);
  engine::SceneObject* CreateColliderLine(const std::vector<engine::Vec3>& pointList);
  // One closed outline around the path at the line's width: along one side from the last point
  // to the first, and back along the other side.
  std::vector<engine::Vec2> GetColliderPath(const std::vector<engine::Vec3>& pointList3);
};

class AddBorder : public engine::Behaviour {
 public:
  static constexpr int kBorderSortingLayer = 1000;  // above every page element
  engine::Color border_color{0.17f, 0.42f, 0.82f, 1};
  float border_width = 0.01f;
  engine::Camera* _mainCamera = nullptr;
  engine::ObjectRef border;

  void Start() override { DrawBorder(); }
  void ShowBorderLine();
  void HideBorderLine();
  void DrawBorder();
  void DrawBorderLine(engine::PolylineRenderer& borderLineRenderer, engine::Vec3 position);
};

class MyOutLine : public engine::Behaviour {
 public:
  engine::Camera* outlineCamera = nullptr;
  int Iterations = 2;  // kept for the scene; the outline is one pass
  // Before the cameras draw: the outline camera draws what changed.
  void LateUpdate() override;
};

class HideSelf : public engine::Behaviour {
 public:
  // The editor's context, whose hook gives the selection up (null in a bare scene).
  const EditorContext* ctx = nullptr;
  void Awake() override;
  void OnBtnHideSelfClick();
};

}  // namespace pomelu::selection
