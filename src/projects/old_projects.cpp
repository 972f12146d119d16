// Converting projects of earlier releases; see old_projects.h. Main thread only (the quarter
// threads of each written picture are joined inside PageStore).
#include "projects/old_projects.h"

#include <filesystem>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"
#include "engine/platform/png.h"
#include "format/project_files.h"
#include "format/save_file_list.h"
#include "format/thumbnail.h"
#include "projects/page_navigation.h"
#include "projects/page_store.h"
#include "projects/project_io.h"

namespace pomelu::projects {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTableFileName = "projectInfo.data";
constexpr uintmax_t kMaxTableBytes = 64u << 20;
constexpr uintmax_t kMaxPngBytes = 256u << 20;
}  // namespace

void OldProjects::LoadOldFile(const std::string& filename, int releaseNum) {
  const auto release = static_cast<uint32_t>(releaseNum);
  if (release < 3) {
    io_.ShowTipOf(kIncompatibleTip);
    return;
  }
  if (release != 3 && release != 4) return;
  const fs::path root = ctx_.gameInfo->storeRootFile;
  // Everything that could stop the conversion is looked at before anything changes: the old
  // folder's name (it comes from the list file) and its table.
  std::vector<uint8_t> bytes;
  TableReadResult read;
  if (!IsPlainFileName(filename) ||
      engine::ReadWholeFile(root / filename / kTableFileName, bytes, kMaxTableBytes) ||
      (read = ReadProjectTable(bytes)).table.pages.empty()) {
    engine::Log("cannot convert %s: no readable %s", filename.c_str(), kTableFileName);
    io_.ShowTipOf(kCannotConvertTip);
    return;
  }
  // The converted project takes the open one's place: its unsaved work is saved or given up
  // first, as the user says.
  if (io_.mayLeave &&
      !io_.mayLeave([this, filename, releaseNum] { LoadOldFile(filename, releaseNum); }))
    return;
  // The new project's fresh folder, with the old table copied in: the new project keeps every
  // page and layer picture name of the old one.
  const std::string previousName = ctx_.projectFileName;
  if (store_.PrepareProjectFolder() ||
      engine::WriteFileAtomic(root / ctx_.projectFileName / kTableFileName, bytes)) {
    ctx_.projectFileName = previousName;
    io_.ShowTipOf(kCannotConvertTip);
    return;
  }
  ConvertFileInfo4();
  ctx_.host->StartCoroutine(Convert104(filename, std::move(read.table)));
}

bool OldProjects::ConvertFileInfo4() {
  const RegisterStatus st = RegisterProject(ctx_.gameInfo->storeRootFile, ctx_.projectFileName);
  return st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
}

bool OldProjects::ReadOldLayer(const fs::path& oldFolder, const std::string& name,
                               engine::Texture& texture) const {
  if (!IsPlainFileName(name)) return false;
  std::vector<uint8_t> png;
  if (engine::ReadWholeFile(oldFolder / name, png, kMaxPngBytes)) return false;
  auto pic = engine::DecodePng(png);
  if (!pic) {
    engine::Log("%s/%s is no PNG; the layer converts empty", oldFolder.c_str(), name.c_str());
    return false;
  }
  if (pic->width == texture.width() && pic->height == texture.height())
    texture.pixels() = std::move(pic->pixels);
  else
    texture.pixels() =
        ScaleTexture(pic->pixels, pic->width, pic->height, texture.width(), texture.height());
  return true;
}

engine::Routine OldProjects::Convert104(std::string filename, ProjectTable table) {
  const fs::path root = ctx_.gameInfo->storeRootFile;
  const fs::path oldFolder = root / filename;
  // A page of its own at the save place, where the save cameras look.
  PageContext pc = ctx_.pageContext();
  PageObj canvas_to_save(pc);
  EditorContext::MoveToSavePageCam(canvas_to_save);
  canvas_to_save.container()->SetActive(true);
  const int M = std::min(int(canvas_to_save.layers.size()), int(ctx_.cameraSaves.size()));
  for (size_t i = 0; i < table.pages.size(); ++i) {
    const PageRecord& rec = table.pages[i];
    for (int j = 0; j < M && j < int(rec.layerPicNames.size()); ++j) {
      const std::string& name = rec.layerPicNames[j];
      engine::Texture& tex = *canvas_to_save.layers[j].texture;
      engine::Log("加载第:%d层,图片路径为：%s/%s", j, oldFolder.c_str(), name.c_str());
      // A layer whose picture is missing or no PNG converts as an empty layer.
      if (!ReadOldLayer(oldFolder, name, tex)) tex.Fill({0, 0, 0, 0});
      tex.filterMode = engine::FilterMode::Point;
      tex.Apply();
      engine::Camera& cam = *ctx_.cameraSaves[j];
      cam.RenderWhole();
      if (auto ec = store_.SaveRenderTextureDirect(*cam.targetTexture(), name))
        engine::Log("cannot write layer %s: %s", name.c_str(), ec.message().c_str());
    }
    store_.RenderAllLayersComposite();
    const engine::RenderTarget& all = *ctx_.cameraSaveAllLayers->targetTexture();
    if (i == 0)
      store_.CreateThumbnail(all, root / ctx_.projectFileName /
                                      (ctx_.projectFileName + kThumbnailSuffix));
    if (auto ec = store_.SaveRenderTextureDirect(all, rec.picName))
      engine::Log("cannot write page %s: %s", rec.picName.c_str(), ec.message().c_str());
    engine::Log("正在转换第：%d页", int(i));
  }
  ctx_.scene().Destroy(canvas_to_save.LayerContainerPage);
  pages_.UseCurrentPageWindow();
  const std::string converted_name = ctx_.projectFileName;
  io_.LoadSaveFile105(converted_name);
  engine::Log("converted %s into %s", filename.c_str(), converted_name.c_str());
  ++converted;
  co_await engine::NextFrame{};
}

}  // namespace pomelu::projects
