// Behaviour lifecycle and named operations. Main thread only.
#include "engine/scene/behaviour.h"

#include "engine/engine.h"

namespace engine {

// Turns the scene's attach, activity and detach callbacks into the lifecycle hooks, with flags
// that remember which hooks have run. Routines and delayed invokes go to the engine's scheduler
// with this behaviour as their owner, and invokes come back through CallOperation() by name.
Behaviour::~Behaviour() = default;

Engine& Behaviour::engine() const {
  return *scene().engine();
}
Scheduler& Behaviour::scheduler() const {
  return engine().scheduler();
}

// On an active object Awake() runs even when the behaviour itself is disabled. The state is read
// again afterwards because Awake() may have switched either off.
void Behaviour::OnAttached() {
  scene().behaviours().push_back(this);
  if (gameObject().activeInHierarchy()) {
    awoken_ = true;
    Awake();
    if (enabled() && gameObject().activeInHierarchy()) {
      enabled_notified_ = true;
      OnEnable();
    }
  }
}

// enabled_notified_ keeps changes that make no difference quiet: deactivating the object of a
// disabled behaviour calls nothing. Disabling just the component calls OnDisable() but leaves its
// routines running.
void Behaviour::OnActiveChanged() {
  bool active = isActiveAndEnabled();
  if (active && !awoken_) {
    awoken_ = true;
    Awake();
  }
  if (active && !enabled_notified_) {
    enabled_notified_ = true;
    OnEnable();
  } else if (!active && enabled_notified_) {
    enabled_notified_ = false;
    OnDisable();
    // A deactivated object's routines end, as they would in a game engine.
    if (!gameObject().activeInHierarchy() && scene().engine()) StopAllCoroutines();
  }
}

// OnDestroy() is only for behaviours that were awoken. The scheduler is reached through the
// engine, so a scene without one skips that part.
void Behaviour::OnDetaching() {
  if (awoken_) OnDestroy();
  if (scene().engine()) {
    StopAllCoroutines();
    CancelInvoke();
  }
  EraseValue<Behaviour*>(scene().behaviours(), this);
}

void Behaviour::RunStart() {
  if (started_) return;
  started_ = true;
  Start();
}

void Behaviour::RegisterOperation(std::string name, Operation op) {
  operations_[std::move(name)] = std::move(op);
}
void Behaviour::RegisterOperation(std::string name, std::function<void()> op) {
  operations_[std::move(name)] = [op = std::move(op)](const Args&) { op(); };
}
bool Behaviour::HasOperation(const std::string& name) const {
  return operations_.count(name);
}
bool Behaviour::CallOperation(const std::string& name, const Args& args) {
  auto it = operations_.find(name);
  if (it == operations_.end()) return false;
  auto op = it->second;  // the operation may replace itself while it runs
  op(args);
  return true;
}

RoutineHandle Behaviour::StartCoroutine(Routine r) {
  return scheduler().Start(std::move(r), this);
}
void Behaviour::StopAllCoroutines() {
  scheduler().StopAll(this);
}

void Behaviour::Invoke(const std::string& name, float delay) {
  // The name is looked up when the delay ends, so an operation registered or replaced meanwhile is
  // the one called, and an unknown name does nothing. The lambda holds a plain `this`, which is
  // why OnDetaching() cancels invokes.
  scheduler().Invoke(this, name, delay, [this, name] { CallOperation(name); });
}
void Behaviour::InvokeRepeating(const std::string& name, float delay, float rate) {
  scheduler().InvokeRepeating(this, name, delay, rate, [this, name] { CallOperation(name); });
}
void Behaviour::CancelInvoke(const std::string& name) {
  scheduler().CancelInvoke(this, name);
}
void Behaviour::CancelInvoke() {
  scheduler().CancelInvoke(this);
}
bool Behaviour::IsInvoking(const std::string& name) const {
  return scheduler().IsInvoking(this, name);
}

bool SendMessage(SceneObject& obj, const std::string& name, const Args& args) {
  for (auto& c : obj.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()))
      if (b->HasOperation(name)) return b->CallOperation(name, args);
  return false;
}

}  // namespace engine
