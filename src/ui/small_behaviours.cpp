// DelayDestroy and RotateSelf. Main thread only.
#include "ui/small_behaviours.h"

#include "engine/engine.h"
#include "model/game_info.h"

namespace pomelu {

// The frame loop runs Start before the first Update of a behaviour that is active at the start
// of a frame; an object shown by another behaviour's Update gets its first Update in that same
// frame, before its Start. Initialising on whichever comes first keeps "before its first frame".
void DelayDestroy::Init() {
  if (initialized_) return;
  initialized_ = true;
  delayTime *= GameInfo::_tutorialSpeed;
  dt = delayTime;
}

void DelayDestroy::Start() {
  Init();
}

void DelayDestroy::Update() {
  Init();
  dt -= 1;
  if (dt <= 0) {
    dt = delayTime;
    gameObject().SetActive(false);
  }
}

void RotateSelf::Init() {
  if (initialized_) return;
  initialized_ = true;
  angle = 0;
  time = 0;
}

void RotateSelf::Start() {
  Init();
}

void RotateSelf::Update() {
  Init();
  time += engine().clock().deltaTime();
  if (double(time) > 0.1) {
    angle -= 45;
    time = 0;
    gameObject().set_localRotationZ(float(angle));
  }
}

}  // namespace pomelu
