// Storing and loading pages as Painter's operations: a page leaves the scene as pictures in the
// project folder (each layer and the composite of both as four deflated quarter files, plus the
// thumbnail for page 0) and comes back as the pixels of its layer pictures.
//
// Threads: everything here runs on the main thread, except the bodies of the four quarter
// threads that SaveRenderTextureDirect and LoadPage start. The main thread blocks until all four
// are joined; while they run it changes nothing they read (the pixel buffer, the folder and the
// picture name), and each thread writes only its own quarter of the buffer, its own file and its
// own result slot.
#include <cairo.h>

#include <array>
#include <iostream>
#include <thread>

#include "core/painter.h"
#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "projects/format/picture_bytes.h"
#include "projects/format/thumbnail.h"
#include "ui/ui_manager.h"

namespace pomelu {
namespace fs = std::filesystem;

namespace {

// Runs body(k) for the quarters k = 0 … 3 on a thread each, started in that order and joined in
// that order before it returns. A quarter whose thread cannot be started runs here instead, so
// that a shortage of threads costs time but never a file.
template <class Body>
void RunOnQuarterThreads(Body& body) {
  std::array<std::thread, kQuarterCount> threads;
  for (int k = 0; k < kQuarterCount; ++k) {
    try {
      threads[k] = std::thread([&body, k] { body(k); });
    } catch (const std::system_error&) {
      body(k);
    }
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

std::error_code FirstError(const std::array<std::error_code, kQuarterCount>& errors) {
  for (const auto& e : errors)
    if (e) return e;
  return {};
}

}  // namespace

std::error_code Painter::PrepareProjectFolder() {
  if (!saveFolder) saveFolder = std::make_unique<SaveFolder>(gameInfo->storeRootFile);
  std::error_code ec = saveFolder->InitSaveFolder(projectFileName);
  if (ec)
    std::clog << "pomelu: cannot prepare a project folder under " << gameInfo->storeRootFile
              << ": " << ec.message() << "\n";
  else
    std::clog << "pomelu: project folder " << projectFileName << "\n";
  return ec;
}

fs::path Painter::ProjectFolder() const { return fs::path(gameInfo->storeRootFile) / projectFileName; }

std::error_code Painter::SaveBytesToProjectFile(std::span<const uint8_t> bytes,
                                                const std::string& fn) {
  return pomelu::SaveBytesToProjectFile(gameInfo->storeRootFile, projectFileName, bytes, fn);
}

std::optional<std::vector<uint8_t>> Painter::LoadFile(const std::string& fn) {
  return pomelu::LoadFile(gameInfo->storeRootFile, projectFileName, fn);
}

std::error_code Painter::SaveRenderTextureDirect(const engine::RenderTarget& renderTexture,
                                                 const std::string& picName) {
  // A name that is not a plain file name (it may come from a file) never becomes a path.
  if (!IsPlainFileName(projectFileName) || !IsPlainFileName(picName))
    return std::make_error_code(std::errc::invalid_argument);
  savingFileName = picName;
  // Straight pixels, bottom row first: already the stored order, so their memory is the raw form
  // and the quarters are cut from it in place.
  const std::vector<engine::Color32> color32s_raw = renderTexture.ReadPixels();
  const std::span<const uint8_t> gPngBytes = RawBytesOf(std::span(color32s_raw));
  const fs::path folder = ProjectFolder();
  std::array<std::error_code, kQuarterCount> errors;
  auto compressColor = [&](int k) { errors[k] = WriteQuarterFile(folder, picName, gPngBytes, k); };
  RunOnQuarterThreads(compressColor);
  savingFileName.clear();
  return FirstError(errors);
}

void Painter::RenderAllLayersComposite() {
  // No camera of ours sees two layers that stand 1000 units apart, so the composite is made
  // from the save cameras' renders: layer 1 over layer 0, as the layer views stack on screen.
  // cairo composes the premultiplied renders exactly as the screen does.
  if (!cameraSaveAllLayers || !cameraSaveAllLayers->targetTexture()) return;
  engine::RenderTarget& dst = *cameraSaveAllLayers->targetTexture();
  cairo_t* cr = cairo_create(dst.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (engine::Camera* cam : cameraSaves) {
    auto src = cam ? cam->targetTexture() : nullptr;
    if (!src) continue;
    cairo_set_source_surface(cr, src->surface(), 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(dst.surface());
  dst.damage().AddAll();
  dst.Touch();
}

std::error_code Painter::CreateThumbnail(const engine::RenderTarget& rt, const fs::path& path) {
  std::vector<uint8_t> png;
  {
    const std::vector<engine::Color32> pixels = rt.ReadPixels();
    const auto scaled =
        ScaleTexture(pixels, rt.width(), rt.height(), kThumbnailWidth, kThumbnailHeight);
    png = EncodePng(scaled, kThumbnailWidth, kThumbnailHeight);
  }
  if (png.empty()) return std::make_error_code(std::errc::invalid_argument);
  if (auto ec = engine::CreateDirectories(path.parent_path())) return ec;
  return engine::WriteFileAtomic(path, png);
}

void Painter::MovePageToHardware(int idx_savePage) {
  if (idx_savePage < 0 || idx_savePage >= int(PageList.size())) return;
  PageObj& page = *PageList[idx_savePage];
  if (page.isEmpty) return;
  if (page.isUpdate) {
    StartCoroutine(SavePage(idx_savePage));
    return;
  }
  // Unchanged: the folder already holds what the page shows.
  for (int k = 0; k < int(page.layers.size()); ++k) {
    CleanLayer(idx_savePage, k);
    page.layers[k].texture->ReleasePixels();
  }
  page.isEmpty = true;
  page.container()->SetActive(false);
}

engine::Routine Painter::SavePage(int pageNum) {
  PageObj& page = *PageList.at(pageNum);
  isSaveingPage = true;
  cur_saveing_page = pageNum;
  // Where the page stood, to put it back if it cannot be written.
  const engine::Vec3 stoodAt = page.container()->position();
  const bool wasActive = page.container()->activeSelf();
  MoveToSavePageCam(page);
  page.container()->SetActive(true);

  // A folder that could not be prepared at start-up gets another chance here.
  std::error_code ec = projectFileName.empty() ? PrepareProjectFolder() : std::error_code{};
  if (!ec && !IsPlainFileName(projectFileName)) ec = std::make_error_code(std::errc::invalid_argument);
  for (int k = 0; k < int(page.layers.size()) && k < int(cameraSaves.size()); ++k) {
    engine::Camera& cam = *cameraSaves[k];
    // The whole picture, not only what changed since this camera last looked.
    cam.dirty.AddAll();
    cam.Render();
    LayerObj& layer = page.layers[k];
    if (!ec && layer.is_update) {
      ec = SaveRenderTextureDirect(*cam.targetTexture(), layer.picName);
      if (!ec) layer.is_update = false;
    }
  }
  if (!ec) {
    RenderAllLayersComposite();
    const engine::RenderTarget& all = *cameraSaveAllLayers->targetTexture();
    if (pageNum == 0) ec = CreateThumbnail(all, ProjectFolder() / (projectFileName + "_thumbnail.png"));
    if (!ec) ec = SaveRenderTextureDirect(all, page.picName);
  }

  if (ec) {
    // Nothing is lost: old files were replaced only where a new one was complete, and the page
    // stays live with every element, marked changed, where it stood.
    page.container()->set_position(stoodAt);
    page.container()->SetActive(wasActive);
    isSaveingPage = false;
    cur_saveing_page = -1;
    lastPageStoreError = ec;
    ++pageStoreFailures;
    std::clog << "pomelu: cannot store page " << pageNum << ": " << ec.message() << "\n";
    // A long operation that was storing pages ends; a drawing tool stays chosen.
    if (gameState.state == State::save || gameState.state == State::beginSave ||
        gameState.state == State::play || gameState.state == State::export_)
      gameState.state = State::stop;
    if (uimanager) {
      uimanager->ShowLoading(false);
      uimanager->ShowMsg(kPageStoreFailedTip);
    }
    co_await engine::NextFrame{};
    co_return;
  }

  for (int k = 0; k < int(page.layers.size()); ++k) CleanLayer(pageNum, k);
  MoveToHidePageCam(page);
  page.container()->SetActive(false);
  page.SetUpdate(false, -1);
  page.isEmpty = true;
  // The pictures now live in the folder only.
  for (auto& layer : page.layers) layer.texture->ReleasePixels();
  isSaveingPage = false;
  cur_saveing_page = -1;
  co_await engine::NextFrame{};
}

engine::Routine Painter::StorePageAndWait(int i, bool* stored) {
  const int failuresBefore = pageStoreFailures;
  MovePageToHardware(i);
  auto settled = [&] {
    return i >= int(PageList.size()) || PageList[i]->isEmpty ||
           pageStoreFailures != failuresBefore;
  };
  co_await engine::WaitUntil(settled);
  if (stored) *stored = i < int(PageList.size()) && PageList[i]->isEmpty;
}

bool Painter::LoadPage(int pageNum) {
  if (pageNum < 0 || pageNum >= int(PageList.size())) return false;
  PageObj& page = *PageList[pageNum];
  // A name that is not plain never becomes a path: the pictures then read as transparent.
  const bool folderOk = IsPlainFileName(projectFileName);
  const fs::path folder = ProjectFolder();
  bool clean = true;
  for (LayerObj& layer : page.layers) {
    // Inflated straight into the layer's own pixels: their memory is the raw form.
    const std::span<uint8_t> deCompressTextureBytes = RawBytesOf(std::span(layer.texture->pixels()));
    std::array<std::error_code, kQuarterCount> errors;
    std::array<InflateResult, kQuarterCount> results{};
    auto deCompressColor = [&](int k) {
      errors[k] = folderOk ? ReadQuarterFile(folder, layer.picName, deCompressTextureBytes, k,
                                             &results[k])
                           : std::make_error_code(std::errc::invalid_argument);
    };
    if (folderOk) {
      RunOnQuarterThreads(deCompressColor);
    } else {
      std::fill(deCompressTextureBytes.begin(), deCompressTextureBytes.end(), uint8_t{0});
      errors.fill(std::make_error_code(std::errc::invalid_argument));
    }
    for (int k = 0; k < kQuarterCount; ++k) {
      if (!errors[k] && results[k] == InflateResult::kExact) continue;
      clean = false;
      std::clog << "pomelu: page " << pageNum << ": " << QuarterFileName(layer.picName, k)
                << (errors[k] ? " could not be read: " + errors[k].message()
                              : std::string(" is damaged"))
                << "\n";
    }
    layer.texture->filterMode = engine::FilterMode::Point;
    layer.texture->Apply();
  }
  page.SetUpdate(false, -1);
  page.container()->SetActive(false);
  page.isEmpty = false;
  return clean;
}

}  // namespace pomelu
