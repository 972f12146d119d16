// The façade's import operations: reading through import/, the question, and the new pages put
// after the current one. Main thread only.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "editor/painter.h"
#include "engine/platform/log.h"
#include "format/project_files.h"
#include "import/importer.h"
#include "model/localization.h"

namespace pomelu {

namespace fs = std::filesystem;

namespace {
const char* Fallback(const std::string& key) {
  if (key == importing::kTooLargeKey) return "The picture is too large to import.";
  if (key == importing::kTooManyPagesKey) return "Too many pictures to import at once.";
  if (key == importing::kNothingToImportKey) return "There is nothing to import there.";
  return "This file cannot be imported: it is not a picture or it is damaged.";
}

bool IsGif(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gif";
}
}  // namespace

void Painter::RefuseImport(const std::string& key) {
  engine::Log("import refused: %s", key.c_str());
  if (ctx.notices) ctx.notices->ShowTip(Localized(engine(), key.c_str(), Fallback(key)));
}

void Painter::ImportPicture(const std::string& path) {
  if (pages.PageOperationsRefused() || !ctx.currentPage || !ctx.currentPage->container()) return;
  importing::ReadOutcome read = importing::ReadPictureFile(path);
  if (!read.refusal.empty()) return RefuseImport(read.refusal);
  if (!importing::PlaceOnCurrentLayer(
          ctx, importing::FitToPage(read.pictures.front(), ctx.width, ctx.height)))
    RefuseImport(importing::kNothingToImportKey);
}

void Painter::ImportPages(const std::string& path) {
  if (pages.PageOperationsRefused()) return;
  std::error_code ec;
  std::vector<fs::path> paths;
  std::vector<importing::Picture> pictures;
  if (fs::is_directory(path, ec)) {
    paths = importing::NumberedPngs(path);
  } else if (IsGif(path)) {
    importing::ReadOutcome read = importing::ReadGifFrames(path, ctx.width, ctx.height);
    if (!read.refusal.empty()) return RefuseImport(read.refusal);
    pictures = std::move(read.pictures);
  } else {
    return RefuseImport(importing::kNotAPictureKey);
  }
  const size_t count = paths.size() + pictures.size();
  if (count == 0) return RefuseImport(importing::kNothingToImportKey);
  if (count > size_t(importing::kMaxPages)) return RefuseImport(importing::kTooManyPagesKey);
  std::string question = Localized(engine(), "importPagesQuestion",
                                   "Make {count} new pages after this one from the pictures?");
  if (auto at = question.find("{count}"); at != std::string::npos)
    question.replace(at, 7, std::to_string(count));
  auto held = std::make_shared<std::pair<std::vector<fs::path>, std::vector<importing::Picture>>>(
      std::move(paths), std::move(pictures));
  ctx.notices->Ask(
      question,
      [this, held] { MakeImportedPages(std::move(held->first), std::move(held->second)); },
      nullptr);
}

void Painter::MakeImportedPages(std::vector<fs::path> paths,
                                std::vector<importing::Picture> pictures) {
  if (pages.PageOperationsRefused()) return;
  // A fresh project's folder is made at its first write; the import may be that.
  if (!store.PrepareProjectFolderFor(ctx.projectFileName))
    return RefuseImport(projects::PageStore::kPageStoreFailedTip);
  ctx.host->StartCoroutine(ImportPagesOverFrames(std::move(paths), std::move(pictures)));
}

engine::Routine Painter::ImportPagesOverFrames(std::vector<fs::path> paths,
                                               std::vector<importing::Picture> pictures) {
  const fs::path folder = store.ProjectFolder();
  const int layer = ctx.currentPage ? ctx.currentPage->currLayerId : ctx.currentLayerId;
  // One page a frame, as an older project's conversion goes: the loading indicator keeps the
  // touches away, the busy state and the page-writing flag the keys, page operations and a
  // save, since the folder takes files that no page names yet. Each picture is read (a
  // sequence's), fitted, written as a stored page and let go, so that only one page's pixels are
  // held however many pages come in. The pages join the project only when all are written: a
  // file that fails half way changes nothing.
  ctx.notices->ShowLoading(true);
  const State stateBefore = ctx.gameState.state;
  ctx.states.Change(State::beginSave);
  ctx.isSaveingPage = true;
  std::vector<std::unique_ptr<PageObj>> made;
  std::string refusal;
  const size_t count = paths.size() + pictures.size();
  for (size_t i = 0; i < count && refusal.empty(); ++i) {
    importing::Picture picture;
    if (!paths.empty()) {
      importing::ReadOutcome read = importing::ReadPictureFile(paths[i]);
      if (!read.refusal.empty()) {
        refusal = read.refusal;
        break;
      }
      picture = std::move(read.pictures.front());
    } else {
      picture = std::move(pictures[i]);
    }
    std::error_code ec;
    auto page = importing::WriteStoredPage(
        ctx, folder, layer, importing::FitToPage(picture, ctx.width, ctx.height), ec);
    if (!page) {
      engine::Log("import: writing page %zu failed: %s", i, ec.message().c_str());
      refusal = projects::PageStore::kPageStoreFailedTip;
      break;
    }
    page->currLayerId = layer;
    made.push_back(std::move(page));
    co_await engine::NextFrame{};
  }
  ctx.isSaveingPage = false;
  ctx.notices->ShowLoading(false);
  if (ctx.gameState.state == State::beginSave) ctx.states.Change(stateBefore);
  if (!refusal.empty()) {
    for (const auto& p : made) importing::RemoveStoredPage(folder, *p);
    RefuseImport(refusal);
    co_return;
  }
  // One page operation: undo right after takes all the imported pages back.
  pages.InsertImportedPages(std::move(made));
}

}  // namespace pomelu
