// Behaviours of tutorial pages: content that pops in by scaling and a button it points at that
// pulses once, a stroke that draws itself point by point, two strokes that alternate like a
// two-page animation, a faint stroke at a tenth of its opacity (the page before, behind the
// current one), and an icon placed over a real button. The strokes are instances of stroke
// templates, made in the canvas where the current page stands and destroyed when their page
// hides. Also the frame-count behaviours pages use: revealing an object later and a text that
// grows in. Frame counts are displayed frames while the object is shown. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/render/renderer.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"

namespace pomelu::tutorial {

class Tutorial_Content_Scale : public engine::Behaviour {
 public:
  engine::SceneObject* Target_Btn = nullptr;  // optional: the button to draw attention to
  float deltaTime = 0.03f;                    // growth per frame
  engine::Vec3 scale, scale_Target_Btn{1, 1, 1};
  bool dir = true, twinkle = true;
  int32_t index_time = 0;

  void OnEnable() override;
  void Update() override;
  // A page that ends in the middle of the pulse gives the button its own size back.
  void OnDisable() override;
};

class Tutorial_Draw1_Draw : public engine::Behaviour {
 public:
  std::string linename;  // stroke template
  engine::ObjectRef tutorialPage;
  engine::PolylineRenderer* lineRenderer = nullptr;
  std::vector<engine::Vec3> positions;
  int32_t index = 0;

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
};

class Tutorial_Play : public engine::Behaviour {
 public:
  std::string linename1, linename2;
  engine::ObjectRef tutorialPage;
  std::vector<engine::ObjectRef> lines;
  int32_t index = 1;
  int32_t i = 0;

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
};

class Tutorial_Insert : public engine::Behaviour {
 public:
  std::string linename;
  engine::ObjectRef tutorialPage;

  void OnEnable() override;
  void OnDisable() override;
  // The alpha of the start and end colours of every polyline under `page`, their RGB kept.
  static void SetAlpha(engine::SceneObject* page, float alpha);
};

// Stands over `target` with a size of 100 × 100 interface units (scaled like the interface).
class Tutorial_Icon_Anim : public engine::Behaviour {
 public:
  engine::SceneObject* target = nullptr;
  engine::Vec3 targetPosition;
  float unitScale = 1;  // interface units per reference unit on this screen

  void Start() override;
};

// Shows `target` once more than `delayTime` (× the tutorial speed) frames have been counted.
class DelayShoeText : public engine::Behaviour {
 public:
  int32_t delayTime = 20;
  int32_t deltaTime = 0;
  engine::SceneObject* target = nullptr;

  void OnEnable() override;
  void Update() override;
};

// Grows its text from size 0 by 3 a frame up to fontSizeEnd, anew at every showing.
class FontAnim : public engine::Behaviour {
 public:
  engine::Text* text = nullptr;
  int32_t fontSizeEnd = 96;
  int32_t fontSize = 0;
  bool begin = false;
  float unitScale = 1;  // interface units per font-size unit on this screen

  void OnEnable() override;
  void Start() override;
  void Update() override;
};

}  // namespace pomelu::tutorial
