// Placing imported pictures and writing imported pages; see importer.h. Main thread.
#include "import/importer.h"

#include <functional>
#include <string>

#include "engine/platform/file_access.h"
#include "engine/render/renderer.h"
#include "format/picture_bytes.h"
#include "model/page_history.h"

namespace pomelu::importing {

namespace fs = std::filesystem;

bool PlaceOnCurrentLayer(EditorContext& ctx, std::vector<engine::Color32> pixels) {
  PageObj* page = ctx.currentPage;
  if (!page || !page->container() || pixels.size() != size_t(ctx.width) * ctx.height) return false;
  const int layerId = page->currLayerId;
  if (layerId < 0 || layerId >= int(page->layers.size()) || !page->layers[layerId].object())
    return false;
  engine::Scene& scene = ctx.scene();
  // Made the way a bucket fill is: a page-sized picture element of the layer, so that undo,
  // redo, flattening and storing treat it as any other element.
  engine::SceneObject* go = scene.CreateObject("importedPicture", page->layers[layerId].object());
  page->AddElements(go->ref(), layerId);
  AddAddLineCommand(scene, *page);
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->set_sortingOrder(page->sortingOrder++);
  go->set_localPosition({0, 0, 1});
  const float s = ctx.PictureScale();
  go->set_localScale({s, s, 1});
  auto tex = std::make_shared<engine::Texture>(ctx.width, ctx.height);
  tex->filterMode = engine::FilterMode::Point;
  tex->pixels() = std::move(pixels);
  tex->Apply();
  sr->set_sprite(engine::Sprite::Create(tex, {0, 0, ctx.width, ctx.height}, {0.5f, 0.5f}, 100));
  return true;
}

namespace {
void RemovePictures(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    for (int k = 0; k < kQuarterCount; ++k) {
      std::error_code ec;
      engine::NoteFileAccess(engine::FileOp::kRemove, folder / QuarterFileName(name, k));
      fs::remove(folder / QuarterFileName(name, k), ec);
    }
}
}  // namespace

std::unique_ptr<PageObj> WriteStoredPage(EditorContext& ctx, const fs::path& folder, int layer,
                                         const std::vector<engine::Color32>& pixels,
                                         std::error_code& ec) {
  ec.clear();
  const size_t count = size_t(ctx.width) * ctx.height;
  if (pixels.size() != count) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  const std::vector<engine::Color32> empty(count, engine::Color32{0, 0, 0, 0});
  auto claim = [&](char prefix, int k) {
    return ctx.pictureNames.Claim(
        prefix, int(std::hash<std::string>{}("import" + std::to_string(ctx.PageList.size()) + '+' +
                                             std::to_string(k))));
  };
  std::vector<std::string> layerNames;
  std::vector<std::string> written;
  for (int k = 0; k < PageObj::kLayerCount; ++k) {
    layerNames.push_back(claim('l', k));
    if (!ec) ec = WritePicture(folder, layerNames.back(), k == layer ? pixels : empty);
    if (!ec) written.push_back(layerNames.back());
  }
  // The composite of the layers is the imported picture itself: the other layers are empty.
  const std::string picName = claim('p', PageObj::kLayerCount);
  if (!ec) ec = WritePicture(folder, picName, pixels);
  if (!ec) written.push_back(picName);
  if (ec) {
    RemovePictures(folder, written);
    return nullptr;
  }
  return PageObj::Stored(picName, layerNames);
}

void RemoveStoredPage(const fs::path& folder, const PageObj& page) {
  std::vector<std::string> names{page.picName};
  for (const LayerObj& l : page.layers) names.push_back(l.picName);
  RemovePictures(folder, names);
}

}  // namespace pomelu::importing
