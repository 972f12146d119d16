// Pages, layers and their unique picture names. Main thread only.
#include "model/page_obj.h"

#include <algorithm>
#include <climits>

#include "engine/render/renderer.h"
#include "model/game_info.h"

namespace pomelu {

std::string PictureNames::Claim(char prefix, int hash) {
  // Instance numbers of one run can repeat those an earlier run recorded in the project: step
  // down to the next free number (and wrap at the bottom of the range).
  long long n = hash;
  for (;;) {
    std::string name(1, prefix);
    name += std::to_string(n);
    name += ".png";
    if (!names_.count(name)) {
      names_.insert(name);
      return name;
    }
    n = n == INT_MIN ? INT_MAX : n - 1;
  }
}

LayerObj::LayerObj(PageContext& ctx, engine::SceneObject* parent) {
  MakeObjects(ctx, parent);
  picName = ctx.names.Claim('l', object()->GetHashCode());
}

void LayerObj::MakeObjects(PageContext& ctx, engine::SceneObject* parent) {
  engine::SceneObject* o = ctx.scene.Instantiate("layer_object", parent);
  obj = o->ref();
  engine::SceneObject* bg = ctx.scene.Instantiate("background_page", o);
  // The picture reads as fully transparent until pixels are put into it; its memory is taken
  // only then.
  texture = std::make_shared<engine::Texture>(ctx.width, ctx.height);
  texture->filterMode = engine::FilterMode::Point;
  texture->Apply();
  if (auto* sr = bg ? bg->GetComponent<engine::SpriteRenderer>() : nullptr)
    sr->set_sprite(engine::Sprite::Create(texture, {0, 0, ctx.width, ctx.height}, {0.5f, 0.5f}));
}

uint64_t PageObj::NextId() {
  static uint64_t last = 0;  // main thread only, as every page
  return ++last;
}

PageObj::PageObj(PageContext& ctx) {
  isUpdate = true;
  engine::SceneObject* c =
      ctx.scene.Instantiate("LayerContainerPage", GameInfo::CurrentPageOffset, 0, nullptr);
  LayerContainerPage = c->ref();
  picName = ctx.names.Claim('p', c->GetHashCode());
  layers.reserve(kLayerCount);
  for (int k = 0; k < kLayerCount; ++k) {
    layers.emplace_back(ctx, c);
    layers.back().object()->set_localPosition({0, GameInfo::layerPageOffset.y * k, 0});
  }
  sortingOrder = kFirstSortingOrder;
  commandPool = std::make_unique<CommandPool>(100);
}

std::unique_ptr<PageObj> PageObj::Stored(std::string picName,
                                         std::vector<std::string> layerPicNames) {
  std::unique_ptr<PageObj> page(new PageObj());
  page->picName = std::move(picName);
  layerPicNames.resize(kLayerCount);
  page->layers.reserve(kLayerCount);
  for (auto& name : layerPicNames) page->layers.emplace_back(std::move(name));
  page->isUpdate = false;
  page->isEmpty = true;
  return page;
}

void PageObj::MakeObjects(PageContext& ctx) {
  if (!commandPool) commandPool = std::make_unique<CommandPool>(100);
  if (container()) return;
  engine::SceneObject* c =
      ctx.scene.Instantiate("LayerContainerPage", GameInfo::HidePageOffset, 0, nullptr);
  c->SetActive(false);
  LayerContainerPage = c->ref();
  for (int k = 0; k < int(layers.size()); ++k) {
    layers[k].MakeObjects(ctx, c);
    layers[k].object()->set_localPosition({0, GameInfo::layerPageOffset.y * k, 0});
  }
}

void PageObj::DropObjects(engine::Scene& scene) {
  scene.Destroy(LayerContainerPage);
  LayerContainerPage = {};
  // The lists go with their room: a stored page keeps no memory for the elements it had.
  for (auto& l : layers) {
    l.obj = {};
    std::vector<engine::ObjectRef>().swap(l.elements);
    l.texture.reset();
  }
  std::vector<engine::ObjectRef>().swap(elements);
  MarkChanged();
  // The steps of a page put away can no longer act; they stay, in a few bytes each.
  if (commandPool && commandPool->ToUndoCommandCount() == 0 &&
      commandPool->ToRedoCommandCount() == 0)
    commandPool.reset();
  else if (commandPool)
    commandPool->ForgetActions();
}

void PageObj::AddElements(const engine::ObjectRef& element) {
  elements.push_back(element);
  isUpdate = true;
  MarkChanged();
}

void PageObj::AddElements(const engine::ObjectRef& element, int layerId) {
  AddElements(element);
  layers[layerId].elements.push_back(element);
  layers[layerId].is_update = true;
}

void PageObj::SetUpdate(bool b, int layerId) {
  if (layerId == -1)
    for (auto& l : layers) l.is_update = b;
  else
    layers[layerId].is_update = b;
  isUpdate = b;
  // Cleared once the page is written or read: that alone changes nothing it shows.
  if (b) MarkChanged();
}

void PageObj::DestroyElement(engine::Scene& scene, const engine::ObjectRef& element) {
  RemoveElement(elements, element);
  for (auto& l : layers) RemoveElement(l.elements, element);
  scene.Destroy(element);
  MarkChanged();
}

void RemoveElement(std::vector<engine::ObjectRef>& list, const engine::ObjectRef& e) {
  auto it = std::find(list.begin(), list.end(), e);
  if (it != list.end()) list.erase(it);
}

}  // namespace pomelu
