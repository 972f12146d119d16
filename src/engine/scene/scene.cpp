// Scene objects, their transforms and activity, and the scene that owns them. Main thread only.
#include "engine/scene/scene.h"

#include <algorithm>

namespace engine {

// Keeps a tree of objects and passes activity and transform changes down it, to an object's own
// components first and then to its children. Scene::objects_ owns the objects by serial, while
// parent, child and root links are plain pointers that have to be changed together. World matrices
// are worked out on demand from dirty flags. Destroy() unlinks and notifies at once but only moves
// objects to a graveyard, so plain pointers hold until FlushDestroyed() while an ObjectRef already
// gives null.
Scene& Component::scene() const {
  return owner_->scene();
}

void Component::set_enabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // On an inactive object the change is silent; components read the new flag when the object is
  // next activated.
  if (owner_->activeInHierarchy()) OnActiveChanged();
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy();
}

// Serials are counted up and not reused, so a stale reference gives null and not some newer
// object. The scene itself has to outlive the reference.
SceneObject* ObjectRef::get() const {
  return scene_ ? scene_->Get(serial_) : nullptr;
}

SceneObject::SceneObject(Scene* scene, std::string name, uint64_t serial, int32_t instance_id)
    : scene_(scene), name_(std::move(name)), serial_(serial), instance_id_(instance_id) {}

SceneObject::~SceneObject() = default;

ObjectRef SceneObject::ref() const {
  ObjectRef r;
  r.scene_ = scene_;
  r.serial_ = serial_;
  return r;
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
  // The owner and the list entry are set before OnAttached(), whose hooks already reach the object
  // and the scene through them.
  c->owner_ = this;
  components_.push_back(std::move(c));
  components_.back()->OnAttached();
}

void SceneObject::SetActive(bool active) {
  if (active_self_ == active || destroyed_) return;
  active_self_ = active;
  UpdateActiveInHierarchy();
}

void SceneObject::UpdateActiveInHierarchy() {
  bool now = active_self_ && (!parent_ || parent_->active_in_hierarchy_);
  // Children depend on this object only through this flag, so an unchanged value ends the walk.
  // Activating a child under an inactive parent just stores its own flag, which counts once the
  // parent becomes active.
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  for (auto& c : components_) c->OnActiveChanged();
  for (auto* ch : children_) ch->UpdateActiveInHierarchy();
}

void SceneObject::DetachFromParent() {
  if (parent_)
    EraseValue(parent_->children_, this);
  else
    EraseValue(scene_->roots_, this);
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  // Read while the old parent still applies. Only the position can be kept; local rotation and
  // scale stay as they are and combine with the new parent's.
  Vec3 world = position();
  DetachFromParent();
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else
    scene_->roots_.push_back(this);
  if (worldPositionStays) {
    world_dirty_ = true;
    set_position(world);
  }
  scene_->uiOrderDirty = true;
  // set_position() may find the local position unchanged and notify nobody, yet the new parent
  // still changes the world matrix.
  TransformChanged();
  UpdateActiveInHierarchy();
}

int SceneObject::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return int(it - list.begin());
}

void SceneObject::SetAsLastSibling() {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  EraseValue(list, this);
  list.push_back(this);
  scene_->uiOrderDirty = true;  // interface objects draw in sibling order
  TransformChanged();
}

// Takes the first child of each name and does not go back: with two children "a", of which only
// the second has a "b", the path "a/b" gives null. An empty path gives the object itself, and
// inactive objects are found too.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (auto* ch : cur->children_)
      if (ch->name_ == part) {
        next = ch;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::FindInChildren(std::string_view name) {
  if (name_ == name) return this;
  for (auto* ch : children_)
    if (auto* f = ch->FindInChildren(name)) return f;
  return nullptr;
}

// Goes through the whole subtree even where it is dirty already, because components have to hear
// of every change.
void SceneObject::TransformChanged() {
  world_dirty_ = true;
  for (auto& c : components_) c->OnTransformChanged();
  for (auto* ch : children_) ch->TransformChanged();
}

void SceneObject::set_localPosition(Vec3 p) {
  if (p == local_position_) return;
  local_position_ = p;
  TransformChanged();
}
void SceneObject::set_localRotationZ(float d) {
  if (d == local_rotation_z_) return;
  local_rotation_z_ = d;
  TransformChanged();
}
void SceneObject::set_localScale(Vec3 s) {
  if (s == local_scale_) return;
  local_scale_ = s;
  TransformChanged();
}

const Affine2& SceneObject::worldMatrix() const {
  if (world_dirty_) {
    // A point is scaled, then rotated, then moved, and only then taken through the parent's
    // matrix.
    Affine2 local = Affine2::Translate(local_position_.x, local_position_.y) *
                    Affine2::RotateDeg(local_rotation_z_) *
                    Affine2::Scale(local_scale_.x, local_scale_.y);
    if (parent_) {
      world_ = parent_->worldMatrix() * local;
      // Depth is kept beside the 2D matrix: a parent at z 10 with z scale 2 puts a child at local
      // z 3 at world z 16.
      world_z_ = parent_->worldZ() + local_position_.z * parent_->lossyScale().z;
    } else {
      world_ = local;
      world_z_ = local_position_.z;
    }
    world_dirty_ = false;
  }
  return world_;
}

float SceneObject::worldZ() const {
  // Called for its side effect of bringing world_z_ up to date.
  worldMatrix();
  return world_z_;
}

Vec3 SceneObject::position() const {
  const Affine2& m = worldMatrix();
  return {float(m.x0), float(m.y0), world_z_};
}

void SceneObject::set_position(Vec3 world) {
  if (!parent_) {
    set_localPosition(world);
    return;
  }
  Affine2 inv = parent_->worldMatrix().Inverse();
  double x = world.x, y = world.y;
  inv.Apply(x, y);
  float sz = parent_->lossyScale().z;
  // Undoes the depth step of worldMatrix(): (16 - 10) / 2 gives 3 again. A zero scale cannot be
  // undone, so local z becomes 0.
  float z = sz != 0 ? (world.z - parent_->worldZ()) / sz : 0;
  set_localPosition({float(x), float(y), z});
}

// A plain sum of degrees up the chain, not wrapped: 350 under a parent at 20 gives 370.
float SceneObject::rotationZ() const {
  float r = local_rotation_z_;
  for (auto* p = parent_; p; p = p->parent_) r += p->local_rotation_z_;
  return r;
}

// Multiplies the scales axis by axis and leaves rotation out, so under a rotated child of an
// unevenly scaled parent it can differ from what worldMatrix() does.
Vec3 SceneObject::lossyScale() const {
  Vec3 s = local_scale_;
  for (auto* p = parent_; p; p = p->parent_)
    s = {s.x * p->local_scale_.x, s.y * p->local_scale_.y, s.z * p->local_scale_.z};
  return s;
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
  Vec2 p = worldMatrix().Apply(Vec2{local.x, local.y});
  return {p.x, p.y, worldZ() + local.z * lossyScale().z};
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
  Vec2 p = worldMatrix().Inverse().Apply(Vec2{world.x, world.y});
  float sz = lossyScale().z;
  return {p.x, p.y, sz != 0 ? (world.z - worldZ()) / sz : 0};
}

// ---------------------------------------------------------------------------------------------

Scene::Scene() = default;

Scene::~Scene() {
  // Destroy roots first so components unregister from the registries while those still exist.
  while (!roots_.empty()) Destroy(roots_.back());
  FlushDestroyed();
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
  uint64_t serial = next_serial_++;
  int32_t id = next_instance_id_;
  next_instance_id_ -= 2;
  auto obj = std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name), serial, id));
  SceneObject* raw = obj.get();
  objects_.emplace(serial, std::move(obj));
  raw->parent_ = parent;
  if (parent) {
    parent->children_.push_back(raw);
    // Copied without notifying anyone, as the new object has no components yet.
    raw->active_in_hierarchy_ = parent->active_in_hierarchy_;
  } else {
    roots_.push_back(raw);
  }
  return raw;
}

SceneObject* Scene::Get(uint64_t serial) const {
  auto it = objects_.find(serial);
  return it == objects_.end() ? nullptr : it->second.get();
}

void Scene::Destroy(SceneObject* obj) {
  if (!obj || obj->destroyed_ || &obj->scene() != this) return;
  // Only the top object is taken out of its parent's list; DestroyRecursive() drops the links
  // below it.
  obj->DetachFromParent();
  DestroyRecursive(obj);
}

// Disabling goes from the parent down, but OnDetaching() runs for the children first, so a child's
// components can still count on those of its ancestors.
void Scene::DestroyRecursive(SceneObject* obj) {
  // Deactivate first so renderers and widgets report the area they leave.
  obj->active_self_ = false;
  if (obj->active_in_hierarchy_) {
    // Set directly and not through UpdateActiveInHierarchy(): each child still holds its old flag
    // and reports its own change when its turn comes.
    obj->active_in_hierarchy_ = false;
    for (auto& c : obj->components_) c->OnActiveChanged();
  }
  obj->destroyed_ = true;
  for (auto* ch : obj->children_) {
    ch->parent_ = nullptr;  // already detached as a group
    DestroyRecursive(ch);
  }
  obj->children_.clear();
  for (auto& c : obj->components_) c->OnDetaching();
  auto it = objects_.find(obj->serial_);
  if (it != objects_.end()) {
    // From here Get() no longer finds the object, though its memory stays until FlushDestroyed().
    graveyard_.push_back(std::move(it->second));
    objects_.erase(it);
  }
}

void Scene::FlushDestroyed() {
  // Components may still be referenced by systems until this point of the frame.
  auto dead = std::move(graveyard_);
  // The graveyard is emptied before any destructor runs, so an object destroyed from within one
  // lands in the member list and not in the one being cleared.
  graveyard_.clear();
  dead.clear();
}

// An inactive object hides its whole subtree from this search; FindAny() looks there as well.
SceneObject* Scene::Find(std::string_view name) const {
  std::function<SceneObject*(SceneObject*)> walk = [&](SceneObject* o) -> SceneObject* {
    if (!o->activeInHierarchy()) return nullptr;
    if (o->name() == name) return o;
    for (auto* ch : o->children())
      if (auto* f = walk(ch)) return f;
    return nullptr;
  };
  for (auto* r : roots_)
    if (auto* f = walk(r)) return f;
  return nullptr;
}

SceneObject* Scene::FindAny(std::string_view name) const {
  for (auto* r : roots_)
    if (auto* f = r->FindInChildren(name)) return f;
  return nullptr;
}

// Registering a name again replaces its factory.
void Scene::RegisterTemplate(std::string name, TemplateFactory factory) {
  templates_[std::move(name)] = std::move(factory);
}

bool Scene::HasTemplate(std::string_view name) const {
  return templates_.count(std::string(name)) != 0;
}

SceneObject* Scene::Instantiate(std::string_view templateName, SceneObject* parent) {
  auto it = templates_.find(std::string(templateName));
  if (it == templates_.end()) return nullptr;
  return it->second(*this, parent);
}

// The position replaces whatever the factory set. For a world rotation of 90 under a parent at 30,
// the local rotation becomes 60, which rotationZ() adds up to 90 again.
SceneObject* Scene::Instantiate(std::string_view templateName, Vec3 position, float rotationZ,
                                SceneObject* parent) {
  SceneObject* o = Instantiate(templateName, parent);
  if (!o) return nullptr;
  o->set_position(position);
  // Position and rotation are both given in the world, as callers place things where they see them.
  o->set_localRotationZ(parent ? rotationZ - parent->rotationZ() : rotationZ);
  return o;
}

}  // namespace engine
