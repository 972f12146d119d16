// The model of an animation in the scene: a page (PageObj) with exactly two layers (LayerObj),
// each layer a scene object with a screen-sized picture under its elements, and the record the
// layers panel sends (LayerItemParames). Picture names are unique within the open project.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "history/command_pool.h"

namespace pomelu {

// The picture names of the open project, so that a new page or layer never takes a name that
// another one carries, also one read from the project's table file.
class PictureNames {
 public:
  // "p" or "l" + a number + ".png": `hash` when free, otherwise the nearest free number below it.
  std::string Claim(char prefix, int hash);
  void Add(const std::string& name) { names_.insert(name); }
  bool Contains(const std::string& name) const { return names_.count(name) != 0; }
  void Clear() { names_.clear(); }
  // Lets go of up to `most` names; true once none is left (a whole project's names take
  // milliseconds to free at once).
  bool Forget(size_t most) {
    auto end = names_.begin();
    for (size_t i = 0; i < most && end != names_.end(); ++i) ++end;
    names_.erase(names_.begin(), end);
    return names_.empty();
  }

 private:
  std::set<std::string> names_;
};

// What creating pages and layers needs from the editor.
struct PageContext {
  engine::Scene& scene;
  PictureNames& names;
  int width;
  int height;
};

class LayerObj {
 public:
  // A new layer under `parent`, with a fresh picture name.
  LayerObj(PageContext& ctx, engine::SceneObject* parent);
  // The layer of a stored page: its picture name only, no scene object and no picture.
  explicit LayerObj(std::string picName) : picName(std::move(picName)), is_update(false) {}
  engine::ObjectRef obj;
  std::vector<engine::ObjectRef> elements;
  std::shared_ptr<engine::Texture> texture;  // null while the page is stored
  std::string picName;
  bool is_update = true;
  engine::SceneObject* object() const { return obj.get(); }
  // Whether the layer's picture holds pixels now (a stored page's never does).
  bool hasPicture() const { return texture && texture->hasPixels(); }
  // The scene object and the empty picture of the layer, under `parent`, keeping its name.
  void MakeObjects(PageContext& ctx, engine::SceneObject* parent);
};

struct LayerItemParames {
  bool isShow = true;
  int layerId = 0;
  float transparency = 1;
};

class PageObj {
 public:
  // A new page: live, with its scene objects, fresh picture names and an empty history.
  explicit PageObj(PageContext& ctx);
  // A page of an opened project, stored under these picture names: it has no scene objects
  // (made when the page is loaded) and no history yet, so that a project of many pages costs
  // little memory and opens in time linear in its pages.
  static std::unique_ptr<PageObj> Stored(std::string picName,
                                         std::vector<std::string> layerPicNames);
  static constexpr int kLayerCount = 2;
  static constexpr int kFirstSortingOrder = -32767;

  engine::ObjectRef LayerContainerPage;
  std::vector<LayerObj> layers;
  std::string picName;
  int currLayerId = 0;
  std::vector<engine::ObjectRef> elements;
  std::vector<engine::ObjectRef> lines_undo;
  std::unique_ptr<CommandPool> commandPool;
  int sortingOrder = kFirstSortingOrder;
  bool isUpdate = true;
  bool isEmpty = false;

  // The scene object of the current layer; new elements are made its children.
  engine::SceneObject* page() const { return layers[currLayerId].object(); }
  // Null while the page is stored.
  engine::SceneObject* container() const { return LayerContainerPage.get(); }
  // Whether the page is in the scene and shown.
  bool shown() const { return container() && container()->activeSelf(); }
  // A stored page that becomes live again gets its scene objects (hidden, at the hidden place)
  // and its history; a page that is stored lets them go, keeping a history that holds steps.
  void MakeObjects(PageContext& ctx);
  void DropObjects(engine::Scene& scene);
  void AddElements(const engine::ObjectRef& element);
  void AddElements(const engine::ObjectRef& element, int layerId);
  void SetUpdate(bool b, int layerId);
  // Takes `element` out of the page's and every layer's element list (not out of lines_undo)
  // and destroys it.
  void DestroyElement(engine::Scene& scene, const engine::ObjectRef& element);

  // Moves on at every change of what the page shows: an element added, finished or taken off, an
  // undo or a redo, pictures loaded, flattened, marked changed or let go, elements cleared, the
  // page moved. Views (thumbnails, the onion skin) keep the count they last showed and compare it
  // each frame instead of counting elements, which an undo leaves the same.
  uint64_t changes() const { return changes_; }
  void MarkChanged() { ++changes_; }
  // A number no other page of this run has had, so that a view can tell a page from one made
  // later at the same address (after a delete or an open).
  uint64_t id() const { return id_; }

 private:
  PageObj() = default;
  static uint64_t NextId();
  uint64_t changes_ = 0;
  uint64_t id_ = NextId();
};

// Removes one reference from a list of element handles (the first equal one).
void RemoveElement(std::vector<engine::ObjectRef>& list, const engine::ObjectRef& e);

}  // namespace pomelu
