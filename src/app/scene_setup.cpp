// The editor's scene, built in code. Sizes of the interface are given at the 1080-pixel-wide
// reference screen and scaled with the screen width. Main thread only.
#include "app/scene_setup.h"

#include <cmath>

#include "engine/render/render_group.h"
#include "engine/render/renderer.h"
#include "ui/editor_interface.h"
#include "ui/page_keys.h"
#include "view/onion_skin_view.h"

namespace pomelu {

using engine::Color;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace {

const Color kInkColor{0.16f, 0.17f, 0.19f, 1};
// Devices whose rounded screen corners need the interface kept off the sides, and the share of
// the screen width kept free at each side there.
constexpr const char* kNarrowMarginModels[] = {"iPhone10,3", "iPhone10,6", "iPhone11,2",
                                               "iPhone11,4", "iPhone11,6", "iPhone11,8"};
constexpr float kNarrowMargin = 0.03f;
constexpr float kTopBarHeight = 150;  // at the reference width

void RegisterTemplates(engine::Engine& e) {
  engine::Scene& s = e.scene();
  // The flattened picture of a layer exactly covers the view of the 60° canvas camera at depth 1,
  // so that its pixels meet the screen's one to one.
  const float cover =
      float(100.0 * 2.0 * std::tan(30.0 * 3.14159265358979323846 / 180.0) / e.screenHeight());
  s.RegisterTemplate("LayerContainerPage", [](engine::Scene& sc, SceneObject* parent) {
    return sc.CreateObject("LayerContainerPage(Clone)", parent);
  });
  s.RegisterTemplate("layer_object", [](engine::Scene& sc, SceneObject* parent) {
    SceneObject* o = sc.CreateObject("layer_object(Clone)", parent);
    // A layer is one drawing: the cameras keep its finished strokes as a picture, which stays
    // good while the page moves between its places.
    o->AddComponent<engine::RenderGroup>();
    return o;
  });
  s.RegisterTemplate("background_page", [cover](engine::Scene& sc, SceneObject* parent) {
    SceneObject* o = sc.CreateObject("background_page(Clone)", parent);
    o->set_localPosition({0, 0, 1});  // in the canvas plane, one unit in front of the cameras
    o->set_localScale({cover, cover, 1});
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    sr->set_sortingOrder(-32768);  // beneath every element of the layer
    return o;
  });
  // Strokes and shapes: polylines with round joins and caps, positions in the layer's space. The
  // sides of a rectangle end flat, so that the sides along x, which reach half a pen width past
  // the corners, make square corners.
  for (const char* name : {"line", "straight_line", "rectangle_line", "circle_line"}) {
    s.RegisterTemplate(name, [name](engine::Scene& sc, SceneObject* parent) {
      SceneObject* o = sc.CreateObject(std::string(name) + "(Clone)", parent);
      auto* lr = o->AddComponent<engine::PolylineRenderer>();
      lr->roundCaps = std::string(name) != "rectangle_line";
      return o;
    });
  }
}

SceneObject* MakeCamera(engine::Engine& e, const std::string& name, Vec3 pos, bool enabled) {
  SceneObject* o = e.scene().CreateObject(name);
  o->set_position(pos);
  auto* cam = o->AddComponent<engine::Camera>(e.screenWidth(), e.screenHeight());
  cam->set_fieldOfView(60);
  cam->backgroundColor = {0, 0, 0, 0};
  cam->set_enabled(enabled);
  return o;
}

// An interface object with a rectangle under `parent`.
SceneObject* MakeUI(engine::Scene& s, const std::string& name, SceneObject* parent) {
  SceneObject* o = s.CreateObject(name, parent);
  o->AddComponent<engine::RectTransform>();
  return o;
}

}  // namespace

void LowerLayersBackdrop::LateUpdate() {
  const PageObj* page = painter ? painter->pageView().currentPage() : nullptr;
  const int drawnOn = page ? page->currLayerId : 0;
  for (size_t i = 0; i < views.size(); ++i)
    if (views[i]) views[i]->set_backdrop(int(i) < drawnOn);
}

void AnswerFirstStart(engine::Engine& e) {
  if (!e.preferences().HasKey("FirstLogin")) e.preferences().SetInt("FirstLogin", 10);
}

EditorScene BuildEditorScene(engine::Engine& e, const std::string& storeRoot) {
  engine::Scene& s = e.scene();
  RegisterTemplates(e);
  const int W = e.screenWidth(), H = e.screenHeight();
  const float k = W / 1080.0f;
  EditorScene out;

  // The canvas camera stands at the world origin and sees the canvas plane one unit in front of
  // it; pages stand far away, and each layer camera stands before its layer as the canvas camera
  // stands at the origin.
  SceneObject* mainCam = MakeCamera(e, "Main Camera", {0, 0, 0}, true);
  std::vector<engine::Camera*> layerCams;
  for (int i = 0; i < 4; ++i) {
    std::string name =
        std::string(i % 2 == 0 ? "Camera_Current_" : "Camera_Last_") + std::to_string(i / 2);
    layerCams.push_back(MakeCamera(e, name, {0, 0, 0}, true)->GetComponent<engine::Camera>());
    // During a pinch the views move their last pictures; they are drawn anew when it rests.
    layerCams.back()->previewViewChanges = true;
    layerCams.back()->cacheFinishedElements = true;
    // The page behind is not drawn on: its views show its layers' kept pictures themselves.
    layerCams.back()->showsKeptPictures = i % 2 == 1;
  }
  std::vector<engine::Camera*> fixedCams, saveCams;
  for (int k2 = 0; k2 < 2; ++k2) {
    Vec3 cur = GameInfo::CurrentPageOffset, save = GameInfo::SavePageOffset;
    float dy = GameInfo::layerPageOffset.y * k2;
    fixedCams.push_back(
        MakeCamera(e, "FixedCamera_" + std::to_string(k2), {cur.x, cur.y + dy, 0}, false)
            ->GetComponent<engine::Camera>());
    // The start-up view of the page drawn on is kept up to date, so that storing the page while
    // the canvas is zoomed copies it instead of drawing every stroke.
    fixedCams.back()->keepsGroupViews = true;
    saveCams.push_back(
        MakeCamera(e, "CameraSave_" + std::to_string(k2), {save.x, save.y + dy, 0}, false)
            ->GetComponent<engine::Camera>());
    saveCams.back()->cacheFinishedElements = true;
  }
  auto* saveAll = MakeCamera(e, "CameraSaveAllLayers", {GameInfo::SavePageOffset.x, 0, 0}, false)
                      ->GetComponent<engine::Camera>();

  // ----- interface -----
  SceneObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>(W, H);
  canvas->AddComponent<engine::RectTransform>();
  out.canvas = canvas;
  SceneObject* paper = MakeUI(s, "Paper", canvas);
  paper->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  auto* paperImg = paper->AddComponent<engine::Image>();
  paperImg->set_color({1, 1, 1, 1});
  paperImg->raycastTarget = false;
  // The paper and the pages behind the one drawn on are the screen's still backdrop.
  paperImg->set_backdrop(true);

  // The onion skin's stored pages, behind every layer view; hidden while it shows none.
  SceneObject* onion = MakeUI(s, "RawImage_Onion", canvas);
  onion->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  auto* onionImg = onion->AddComponent<engine::RawImage>();
  onionImg->set_backdrop(true);
  onion->SetActive(false);

  // Layer views: the previous page's two layers faint at the back, the current page's on top.
  std::vector<engine::RawImage*> raws(4);
  for (int i : {1, 3, 0, 2}) {
    std::string name =
        std::string(i % 2 == 0 ? "RawImage_Current_" : "RawImage_Last_") + std::to_string(i / 2);
    SceneObject* o = MakeUI(s, name, canvas);
    o->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    raws[i] = o->AddComponent<engine::RawImage>();
    if (i % 2 == 1) {
      raws[i]->set_color({1, 1, 1, kPreviousPageAlpha});
      raws[i]->set_backdrop(true);
    }
  }
  // Views of the save cameras; never on screen.
  SceneObject* saveViews = MakeUI(s, "SaveViews", canvas);
  saveViews->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  std::vector<engine::RawImage*> savedRaws;
  for (int k2 = 0; k2 < 2; ++k2) {
    SceneObject* o = MakeUI(s, "SavedRawImage_" + std::to_string(k2), saveViews);
    o->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    savedRaws.push_back(o->AddComponent<engine::RawImage>());
  }
  saveViews->SetActive(false);

  // The interface container keeps the side margin; the bars live in it.
  SceneObject* container = MakeUI(s, "UIcontainer", canvas);
  auto* containerRt = container->GetComponent<engine::RectTransform>();
  float margin = 0;
  for (const char* m : kNarrowMarginModels)
    if (e.device().deviceModel == m) margin = kNarrowMargin;
  containerRt->Stretch({margin, 0}, {1 - margin, 1});
  out.container = containerRt;

  // The page label; BuildEditorInterface moves it into the top bar.
  SceneObject* label = MakeUI(s, "Text_PageNum", container);
  label->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                                      {220 * k, kTopBarHeight * k});
  auto* labelText = label->AddComponent<engine::Text>();
  labelText->set_fontSize(64 * k);
  labelText->set_color(kInkColor);
  labelText->set_text("1");
  out.pageLabel = labelText;

  // ----- the editor -----
  Painter* p = mainCam->AddComponent<Painter>();
  SceneSettings settings;
  settings.storeRoot = storeRoot;
  settings.width = W;
  settings.height = H;
  settings.rawImageList = raws;
  settings.cameraList = layerCams;
  settings.fixedCameras = fixedCams;
  settings.cameraSaves = saveCams;
  settings.savedRawImages = savedRaws;
  settings.cameraSaveAllLayers = saveAll;
  settings.lineColor = engine::Color::FromColor32({26, 26, 31, 255});
  settings.eraserColor = {1, 1, 1, 1};
  settings.eraserWidth = 0.05f;
  settings.penSlider = 0.1f;
  // A pinch of the whole screen width zooms by about half (the creation value, 0.1, moves the
  // view by a thousandth of a degree per pixel).
  settings.pinchDistanceFactor = 5;
  out.painter = p;
  mainCam->AddComponent<PageKeys>();  // desktop: arrow and page keys turn pages
  auto* onionView = mainCam->AddComponent<view::OnionSkinView>();
  onionView->image = onionImg;
  onionView->paper = paperImg;
  settings.onionSkinView = onionView;
  p->ApplySceneSettings(settings);
  auto* lower = mainCam->AddComponent<LowerLayersBackdrop>();
  lower->painter = p;
  lower->views = {raws[0], raws[2]};
  out.ui = BuildEditorInterface(e, {out.canvas, out.container, out.pageLabel}, *p);
  return out;
}

}  // namespace pomelu
