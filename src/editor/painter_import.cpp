// The façade's import operations: the question, and the new pages put after the current one.
// Files are read and the pages written on the import's thread (importJob_); the routines here
// wait for it frame by frame. Main thread only.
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
  if (key == importing::kNothingToImportKey) return "There is nothing to import there.";
  return "This file cannot be imported: it is not a picture or it is damaged.";
}

}  // namespace

void Painter::RefuseImport(const std::string& key) {
  engine::Log("import refused: %s", key.c_str());
  if (ctx.notices) ctx.notices->ShowTip(Localized(engine(), key.c_str(), Fallback(key)));
}

bool Painter::ImportMayStart() {
  return importJob_.done() && !importing_ && !pages.PageOperationsRefused();
}

void Painter::ImportPicture(const std::string& path) {
  if (!ImportMayStart() || !ctx.currentPage || !ctx.currentPage->container()) return;
  importing_ = true;
  ctx.host->StartCoroutine(ImportPictureOffFrame(path));
}

engine::Routine Painter::ImportPictureOffFrame(fs::path path) {
  // Read and fitted on the import's thread: the frames go on meanwhile under the indicator.
  struct Read {
    importing::ReadOutcome outcome;
    std::vector<engine::Color32> fitted;
  };
  auto read = std::make_shared<Read>();
  const int w = ctx.width, h = ctx.height;
  ctx.notices->ShowLoading(true);
  importJob_.Start([read, path, w, h] {
    read->outcome = importing::ReadPictureFile(path);
    if (read->outcome.refusal.empty())
      read->fitted = importing::FitToPage(read->outcome.pictures.front(), w, h);
  });
  while (!importJob_.done()) co_await engine::NextFrame{};
  importJob_.Join();
  ctx.notices->ShowLoading(false);
  importing_ = false;
  if (!read->outcome.refusal.empty()) co_return RefuseImport(read->outcome.refusal);
  if (!importing::PlaceOnCurrentLayer(ctx, std::move(read->fitted)))
    RefuseImport(importing::kNothingToImportKey);
}

void Painter::ImportPages(const std::string& path) {
  if (!ImportMayStart()) return;
  importing_ = true;
  ctx.host->StartCoroutine(ImportPagesOffFrame(path));
}

engine::Routine Painter::ImportPagesOffFrame(fs::path path) {
  // What the source is and how many pictures it holds, found on the import's thread.
  auto run = std::make_shared<importing::PagesImport>();
  run->source = path;
  ctx.notices->ShowLoading(true);
  importJob_.Start([run] { run->scan = importing::ScanSequence(run->source); });
  while (!importJob_.done()) co_await engine::NextFrame{};
  importJob_.Join();
  ctx.notices->ShowLoading(false);
  if (!run->scan.refusal.empty()) {
    importing_ = false;
    co_return RefuseImport(run->scan.refusal);
  }
  const size_t total = run->scan.pictures;
  const size_t count = std::min(total, size_t(importing::kMaxPages));
  std::string question =
      count < total
          ? Localized(engine(), "importPagesFirstQuestion",
                      "Make {count} new pages after this one from the first {count} of {total} "
                      "pictures?")
          : Localized(engine(), "importPagesQuestion",
                      "Make {count} new pages after this one from these pictures?");
  auto fill = [&](const std::string& key, size_t n) {
    for (size_t at; (at = question.find(key)) != std::string::npos;)
      question.replace(at, key.size(), std::to_string(n));
  };
  fill("{count}", count);
  fill("{total}", total);
  // The question holds nothing: a box that goes unanswered leaves the import free to start
  // again, and an answer finds out then whether it still may.
  importing_ = false;
  ctx.notices->Ask(
      question,
      [this, run, count] {
        if (!ImportMayStart()) return;
        importing_ = true;
        for (size_t i = 0; i < count; ++i)
          run->names.push_back(importing::ClaimImportedPageNames(ctx, i));
        ctx.host->StartCoroutine(WriteImportedPages(run));
      },
      nullptr);
}

engine::Routine Painter::WriteImportedPages(std::shared_ptr<importing::PagesImport> run) {
  run->root = ctx.gameInfo->storeRootFile;
  run->project = ctx.projectFileName;
  run->layer = ctx.currentPage ? ctx.currentPage->currLayerId : ctx.currentLayerId;
  run->pageW = ctx.width, run->pageH = ctx.height;
  // The pages are read and written on the import's thread while the frames go on: the loading
  // indicator keeps the touches away, the busy state and the page-writing flag the keys, page
  // operations and a save, since the folder takes files that no page names yet. They join the
  // project only when all are written: a source that fails half way changes nothing.
  ctx.notices->ShowLoading(true);
  const State stateBefore = ctx.gameState.state;
  ctx.states.Change(State::beginSave);
  ctx.isSaveingPage = true;
  importRun_ = run;
  importJob_.Start([run] { run->Run(); });
  while (!importJob_.done()) co_await engine::NextFrame{};
  importJob_.Join();
  importRun_.reset();
  ctx.isSaveingPage = false;
  ctx.notices->ShowLoading(false);
  if (ctx.gameState.state == State::beginSave) ctx.states.Change(stateBefore);
  importing_ = false;
  if (run->writeFailed) co_return RefuseImport(projects::PageStore::kPageStoreFailedTip);
  if (!run->refusal.empty() || run->made == 0)
    co_return RefuseImport(run->refusal.empty() ? importing::kNotAPictureKey : run->refusal);
  std::vector<std::unique_ptr<PageObj>> made;
  for (const importing::ImportedPageNames& names : run->names)
    made.push_back(importing::ImportedPage(names, run->layer));
  // One page operation: undo right after takes all the imported pages back.
  pages.InsertImportedPages(std::move(made));
}

void Painter::Import(const fs::path& path, importing::ImportKind kind) {
  switch (kind) {
    case importing::ImportKind::kPicture:
      return ImportPicture(path.string());
    case importing::ImportKind::kPages:
      return ImportPages(path.string());
    case importing::ImportKind::kSound:
      return ImportSound(path.string());
  }
}

void Painter::OnBtnImportClick() {
  if (!listJob_.done() || importList_.listing) return;
  importList_.listing = true;
  importList_.folder = fs::path(ctx.gameInfo->storeRootFile) / importing::kImportFolderName;
  ctx.host->StartCoroutine(ListImportFolderOffFrame());
}

engine::Routine Painter::ListImportFolderOffFrame() {
  struct Listing {
    std::vector<importing::ImportEntry> entries;
    std::error_code ec;
  };
  auto listing = std::make_shared<Listing>();
  listJob_.Start([listing, folder = importList_.folder] {
    listing->entries = importing::ListImportFolder(folder, listing->ec);
  });
  while (!listJob_.done()) co_await engine::NextFrame{};
  listJob_.Join();
  if (listing->ec)
    engine::Log("import folder %s: %s", importList_.folder.string().c_str(),
                listing->ec.message().c_str());
  importList_.entries = std::move(listing->entries);
  importList_.failed = bool(listing->ec);
  importList_.listing = false;
  ++importList_.version;
}

void Painter::ImportListed(int index) {
  if (importList_.listing || index < 0 || index >= int(importList_.entries.size())) return;
  const importing::ImportEntry& e = importList_.entries[size_t(index)];
  // The name comes from the folder's listing: a plain name, so the path stays inside the folder.
  if (e.name.empty() || e.name == "." || e.name == ".." ||
      e.name.find_first_of("/\\") != std::string::npos)
    return;
  Import(importList_.folder / e.name, e.kind);
}

}  // namespace pomelu
