// The scene: objects with names, active flags, a parent, local position / z-rotation / scale and
// world transforms; components attached to them; templates made by name; handles that know when
// their object is gone. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/math.h"

namespace engine {

class Scene;
class SceneObject;
class Behaviour;
class Renderer;
class Camera;
class Graphic;
class Engine;

// Base of everything attached to a scene object.
class Component {
 public:
  virtual ~Component() = default;
  SceneObject& gameObject() const { return *owner_; }
  Scene& scene() const;
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

 protected:
  // Hooks for the engine's systems; all of them run on the main thread.
  virtual void OnAttached() {}
  virtual void OnDetaching() {}
  virtual void OnTransformChanged() {}
  virtual void OnActiveChanged() {}  // the effective activity (object or component) changed

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
};

// A handle to a scene object that turns null once the object is destroyed; comparing or
// destroying through a stale handle is harmless.
class ObjectRef {
 public:
  ObjectRef() = default;
  SceneObject* get() const;
  SceneObject* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
    return a.scene_ == b.scene_ && a.serial_ == b.serial_;
  }
  uint64_t serial() const { return serial_; }

 private:
  friend class SceneObject;
  Scene* scene_ = nullptr;
  uint64_t serial_ = 0;
};

class SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  Scene& scene() const { return *scene_; }
  ObjectRef ref() const;
  // The engine's instance number; negative for objects made at run time, unique in a run.
  int32_t GetHashCode() const { return instance_id_; }
  uint64_t serial() const { return serial_; }

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);
  bool destroyed() const { return destroyed_; }

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  // Re-parents; with worldPositionStays the world placement is kept (translation only).
  void SetParent(SceneObject* parent, bool worldPositionStays = false);
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  // A descendant by slash-separated path of names ("a/b/c").
  SceneObject* Find(std::string_view path) const;
  // This object or the first descendant (depth first) with that name.
  SceneObject* FindInChildren(std::string_view name);

  // Transform. Rotation is about z only, in degrees.
  Vec3 localPosition() const { return local_position_; }
  void set_localPosition(Vec3 p);
  float localRotationZ() const { return local_rotation_z_; }
  void set_localRotationZ(float degrees);
  Vec3 localScale() const { return local_scale_; }
  void set_localScale(Vec3 s);
  Vec3 position() const;  // world position
  void set_position(Vec3 world);
  float rotationZ() const;  // world rotation about z
  Vec3 lossyScale() const;
  // Local-to-world transform of x and y; world z of the local origin is `worldZ()`.
  const Affine2& worldMatrix() const;
  float worldZ() const;
  Vec3 TransformPoint(Vec3 local) const;
  // Tells the components of this object and its descendants that their placement changed.
  void NotifyTransformChanged() { TransformChanged(); }
  Vec3 InverseTransformPoint(Vec3 world) const;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  SceneObject(Scene* scene, std::string name, uint64_t serial, int32_t instance_id);
  void Attach(std::unique_ptr<Component> c);
  void TransformChanged();
  void UpdateActiveInHierarchy();
  void DetachFromParent();

  Scene* scene_;
  std::string name_;
  uint64_t serial_;
  int32_t instance_id_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroyed_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  Vec3 local_position_;
  float local_rotation_z_ = 0;
  Vec3 local_scale_{1, 1, 1};
  mutable bool world_dirty_ = true;
  mutable Affine2 world_;
  mutable float world_z_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
};

// A template: builds an object (and its children and components) under a parent.
using TemplateFactory = std::function<SceneObject*(Scene&, SceneObject* parent)>;

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The engine whose frame loop runs this scene (null for a bare scene in a unit test).
  Engine* engine() const { return engine_; }
  void set_engine(Engine* e) { engine_ = e; }

  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // Destroys the object, its children and components at once: handles turn null and systems
  // forget them; the memory is released at the end of the frame (FlushDestroyed).
  void Destroy(SceneObject* obj);
  void Destroy(const ObjectRef& ref) {
    if (auto* o = ref.get()) Destroy(o);
  }
  void FlushDestroyed();

  SceneObject* Get(uint64_t serial) const;
  const std::vector<SceneObject*>& roots() const { return roots_; }
  // The first active object with that name anywhere (as a game engine's Find does).
  SceneObject* Find(std::string_view name) const;
  // An object with that name, active or not.
  SceneObject* FindAny(std::string_view name) const;

  void RegisterTemplate(std::string name, TemplateFactory factory);
  bool HasTemplate(std::string_view name) const;
  // An instance of the template under `parent`, keeping the template's local placement.
  SceneObject* Instantiate(std::string_view templateName, SceneObject* parent);
  // The same, placed at a world position and z rotation.
  SceneObject* Instantiate(std::string_view templateName, Vec3 position, float rotationZ,
                           SceneObject* parent = nullptr);

  // Registries the systems walk; maintained by the components themselves.
  std::vector<Behaviour*>& behaviours() { return behaviours_; }
  std::vector<Renderer*>& renderers() { return renderers_; }
  // The sprite renderers drawn as visible, whose textures the render system watches each frame
  // (hidden ones, such as the pictures of stored pages, take no part in a frame).
  std::vector<Renderer*>& shownSprites() { return shown_sprites_; }
  std::vector<Camera*>& cameras() { return cameras_; }
  std::vector<Graphic*>& graphics() { return graphics_; }
  // Renderers whose look or place changed since the render system last looked; world areas
  // that lost content (destroyed or deactivated renderers).
  std::vector<Renderer*>& changedRenderers() { return changed_renderers_; }
  struct LostArea {
    Box box;
    float z;
    uint64_t group = 0;  // the render group the content belonged to, and where in it
    Box groupBox;
  };
  std::vector<LostArea>& lostAreas() { return lost_areas_; }
  // Set when the interface layout changed and the screen must be recomposed there.
  std::vector<Graphic*>& changedGraphics() { return changed_graphics_; }
  std::vector<Box>& lostScreenAreas() { return lost_screen_areas_; }
  bool renderOrderDirty = true;
  bool uiOrderDirty = true;

 private:
  friend class SceneObject;
  void DestroyRecursive(SceneObject* obj);

  Engine* engine_ = nullptr;
  uint64_t next_serial_ = 1;
  int32_t next_instance_id_ = -1000;
  std::unordered_map<uint64_t, std::unique_ptr<SceneObject>> objects_;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<SceneObject*> roots_;
  std::unordered_map<std::string, TemplateFactory> templates_;
  std::vector<Behaviour*> behaviours_;
  std::vector<Renderer*> renderers_;
  std::vector<Renderer*> shown_sprites_;
  std::vector<Camera*> cameras_;
  std::vector<Graphic*> graphics_;
  std::vector<Renderer*> changed_renderers_;
  std::vector<LostArea> lost_areas_;
  std::vector<Graphic*> changed_graphics_;
  std::vector<Box> lost_screen_areas_;
};

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == value) {
      v.erase(v.begin() + i);
      return;
    }
}

}  // namespace engine
