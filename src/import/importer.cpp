// Placing imported pictures and writing imported pages; see importer.h. The main thread, and the
// import's thread for PagesImport::Run.
#include "import/importer.h"

#include <functional>
#include <span>
#include <string>

#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "engine/platform/threads.h"
#include "engine/render/renderer.h"
#include "format/picture_bytes.h"
#include "format/project_files.h"
#include "import/picture_import.h"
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
void RemovePictures(const fs::path& folder, const ImportedPageNames& names) {
  std::vector<std::string> all = names.layers;
  all.push_back(names.composite);
  for (const std::string& name : all)
    for (int k = 0; k < kQuarterCount; ++k) {
      std::error_code ec;
      engine::NoteFileAccess(engine::FileOp::kRemove, folder / QuarterFileName(name, k));
      fs::remove(folder / QuarterFileName(name, k), ec);
    }
}

// Writes the pictures of one page, the layers' then the composite, as one set of files put in
// place together: every quarter compressed and staged on a thread of its own (joined here), so
// that a page costs about the slowest quarter rather than all twelve one after another.
std::error_code WritePage(const fs::path& folder, const ImportedPageNames& names,
                          const std::vector<std::span<const engine::Color32>>& pictures) {
  std::vector<const std::string*> named;
  for (const std::string& n : names.layers) named.push_back(&n);
  named.push_back(&names.composite);
  const int files = int(named.size()) * kQuarterCount;
  std::vector<engine::StagedFile> staged(static_cast<size_t>(files));
  std::vector<std::error_code> errors(static_cast<size_t>(files));
  engine::RunThreads(files, [&](int i) {
    const size_t pic = size_t(i / kQuarterCount);
    errors[size_t(i)] = StageQuarterFile(folder, *named[pic], RawBytesOf(pictures[pic]),
                                         i % kQuarterCount, staged[size_t(i)]);
  });
  std::error_code ec;
  std::vector<engine::StagedFile> made;
  for (int i = 0; i < files; ++i) {
    if (errors[size_t(i)] && !ec) ec = errors[size_t(i)];
    if (!errors[size_t(i)]) made.push_back(std::move(staged[size_t(i)]));
  }
  if (ec) {
    engine::DiscardStaged(made);
    return ec;
  }
  return engine::CommitFileSet(folder, made);
}
}  // namespace

ImportedPageNames ClaimImportedPageNames(EditorContext& ctx, size_t index) {
  auto claim = [&](char prefix, int k) {
    return ctx.pictureNames.Claim(
        prefix, int(std::hash<std::string>{}("import" + std::to_string(ctx.PageList.size()) + '+' +
                                             std::to_string(index) + '+' + std::to_string(k))));
  };
  ImportedPageNames names;
  for (int k = 0; k < PageObj::kLayerCount; ++k) names.layers.push_back(claim('l', k));
  names.composite = claim('p', PageObj::kLayerCount);
  return names;
}

std::unique_ptr<PageObj> ImportedPage(const ImportedPageNames& names, int layer) {
  auto page = PageObj::Stored(names.composite, names.layers);
  page->currLayerId = layer;
  return page;
}

void PagesImport::Run() {
  // A fresh project's folder is made by its first write; the import may be that.
  if (MakeProjectFolder(root, project)) {
    writeFailed = true;
    return;
  }
  const fs::path folder = root / project;
  const std::vector<engine::Color32> empty(size_t(pageW) * pageH, engine::Color32{0, 0, 0, 0});
  size_t written = 0;
  refusal = ReadSequence(
      scan, source, pageW, pageH, names.size(),
      [&](std::vector<engine::Color32>& pixels) {
        const ImportedPageNames& n = names[written];
        // The composite of the layers is the imported picture itself: the others are empty.
        std::vector<std::span<const engine::Color32>> pictures;
        for (int k = 0; k < PageObj::kLayerCount; ++k)
          pictures.push_back(k == layer ? std::span<const engine::Color32>(pixels) : empty);
        pictures.push_back(pixels);
        const std::error_code ec = WritePage(folder, n, pictures);
        if (ec) {
          engine::Log("import: writing page %zu failed: %s", written, ec.message().c_str());
          writeFailed = true;
          RemovePictures(folder, n);
          return false;
        }
        progress.store(++written, std::memory_order_relaxed);
        return written < names.size();
      },
      &cancel);
  // A source that gave fewer pictures than it was counted at makes only those.
  if (refusal.empty() && !writeFailed && !cancel.load() && written > 0) {
    made = written;
    names.resize(made);
    return;
  }
  if (refusal.empty() && !writeFailed && !cancel.load()) refusal = kNotAPictureKey;
  for (size_t i = 0; i < written; ++i) RemovePictures(folder, names[i]);
}

}  // namespace pomelu::importing
