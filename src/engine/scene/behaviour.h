// Behaviours: components with the frame-loop hooks (awake, enable, start, update, late update,
// after a camera rendered, disable, destroy), operations callable by name, stepwise routines and
// delayed invokes. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/scene/scene.h"
#include "engine/scene/value.h"
#include "engine/time/routine.h"
#include "engine/time/scheduler.h"

namespace engine {

class Engine;

class Behaviour : public Component {
 public:
  using Operation = std::function<void(const Args&)>;
  ~Behaviour() override;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnPostRender(Camera& camera) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Named operations, so that scripts, buttons and other objects can call them by name.
  void RegisterOperation(std::string name, Operation op);
  void RegisterOperation(std::string name, std::function<void()> op);
  bool HasOperation(const std::string& name) const;
  bool CallOperation(const std::string& name, const Args& args = {});

  // Stepwise routines live as long as the behaviour and its object stay active.
  RoutineHandle StartCoroutine(Routine r);
  void StopAllCoroutines();
  // Calls the operation `name` after `delay` seconds (and every `rate` seconds after that).
  void Invoke(const std::string& name, float delay);
  void InvokeRepeating(const std::string& name, float delay, float rate);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  Engine& engine() const;
  bool started() const { return started_; }

 protected:
  void OnAttached() override;
  void OnDetaching() override;
  void OnActiveChanged() override;

 private:
  friend class Engine;
  Scheduler& scheduler() const;
  void RunStart();

  bool awoken_ = false;
  bool started_ = false;
  bool enabled_notified_ = false;
  std::unordered_map<std::string, Operation> operations_;
};

// Calls the operation on the first behaviour of `obj` that has it; false when none has.
bool SendMessage(SceneObject& obj, const std::string& name, const Args& args = {});

}  // namespace engine
