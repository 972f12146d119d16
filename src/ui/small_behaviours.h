// Small interface behaviours: DelayDestroy hides its object a fixed number of shown frames after
// it was shown (the tip), RotateSelf turns its object in 45° steps (the loading spinner). Main
// thread only.
#pragma once

#include <cstdint>

#include "engine/scene/behaviour.h"

namespace pomelu {

// Hides its object after `delayTime` displayed frames (× the tutorial speed factor). The count
// runs only while the object is shown: after hiding itself it starts a full count again, while
// an object hidden by other means resumes its count where it stopped.
class DelayDestroy : public engine::Behaviour {
 public:
  int32_t delayTime = 50;  // frames before scaling by the tutorial speed
  int32_t dt = 0;          // frames left

  void Start() override;
  void Update() override;

 private:
  void Init();
  bool initialized_ = false;
};

// Steps its object's z rotation by −45° once more than 0.1 s has gathered, dropping the excess.
class RotateSelf : public engine::Behaviour {
 public:
  int32_t angle = 0;  // degrees
  float time = 0;     // seconds gathered since the last step

  void Start() override;
  void Update() override;

 private:
  void Init();
  bool initialized_ = false;
};

}  // namespace pomelu
