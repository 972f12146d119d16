// The editor context; see editor_context.h. Main thread only.
#include "model/editor_context.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace pomelu {

EditorContext::EditorContext() = default;

// `host` has to be set before this or the next three accessors run, since each goes through it
// unchecked.
engine::Engine& EditorContext::engine() const {
  return host->engine();
}
engine::Scene& EditorContext::scene() const {
  return host->scene();
}
const engine::Input& EditorContext::input() const {
  return host->engine().input();
}
float EditorContext::deltaTime() const {
  return host->engine().clock().deltaTime();
}

PageContext EditorContext::pageContext() {
  return {scene(), pictureNames, width, height};
}

// Compares addresses only and never reads through `page`, so a pointer to a page already destroyed
// may be asked about; null gives false.
bool EditorContext::HasPage(const PageObj* page) const {
  return page && std::any_of(PageList.begin(), PageList.end(),
                             [page](const auto& p) { return p.get() == page; });
}

// 200 · tan 30° is about 115.47, so a screen 240 pixels high gives about 0.481. While the height
// is still 0 the result is 0 rather than a division by zero.
float EditorContext::PictureScale() const {
  return ScreenHeight > 0 ? float(200.0 * std::tan(3.14159265358979323846 / 6) / ScreenHeight) : 0;
}

// Layer k has its camera for the current page at 2k, so layer 1 reads index 2. A negative id turns
// into a huge `size_t` and fails the bound, giving null like a layer without cameras.
// `currentPage` must be set.
engine::Camera* EditorContext::currentCamera_() const {
  size_t i = size_t(2 * currentPage->currLayerId);
  return i < cameraList.size() ? cameraList[i] : nullptr;
}

engine::Camera* EditorContext::current_fixed_camera() const {
  size_t i = size_t(currentPage->currLayerId);
  return i < fixed_camera_list.size() ? fixed_camera_list[i] : nullptr;
}

bool EditorContext::TouchOverUI(const engine::Touch& t) const {
  return engine().ui().IsPointerOverGameObject(t.fingerId);
}

bool EditorContext::TouchHeldByUI(const engine::Touch& t) const {
  return engine().ui().IsPointerHeldByDrag(t.fingerId);
}

engine::Vec3 EditorContext::TouchWorldPoint(const engine::Touch& t) const {
  return ScreenWorldPoint(t.position);
}

// The 1 is the depth in front of the camera, the same depth `PictureScale` is worked out for.
engine::Vec3 EditorContext::ScreenWorldPoint(engine::Vec2 screen) const {
  return canvasCamera->ScreenToWorldPoint({screen.x, screen.y, 1});
}

void EditorContext::MoveToCurrentPageCam(PageObj& p) {
  p.container()->set_position(GameInfo::CurrentPageOffset);
}
void EditorContext::MoveToLastPageCam(PageObj& p) {
  p.container()->set_position(GameInfo::LastPageOffset);
}
void EditorContext::MoveToHidePageCam(PageObj& p) {
  p.container()->set_position(GameInfo::HidePageOffset);
}
void EditorContext::MoveToSavePageCam(PageObj& p) {
  p.container()->set_position(GameInfo::SavePageOffset);
}

// An index out of range throws in `at` before anything is changed. The elements are destroyed
// before the list is cleared, because the list is how the loop reaches them.
void EditorContext::CleanLayer(int pageNum, int idx_layer) {
  PageObj& p = *PageList.at(pageNum);
  LayerObj& l = p.layers.at(idx_layer);
  for (auto& e : l.elements) scene().Destroy(e);
  l.elements.clear();
  p.elements.clear();
  p.MarkChanged();
}

}  // namespace pomelu
