// Converting projects of earlier releases; see old_projects.h. The routine runs on the main
// thread, one picture a frame; each old PNG is read and decoded on a thread of its own (a
// background task, joined before the routine goes on or when it is destroyed), which writes only
// its own result; the table, the fresh folder and each written picture (with its quarter
// threads) are worked on by a job of their own, joined by the routine that started it.
#include "projects/old_projects.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_job.h"
#include "engine/platform/background_work.h"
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
// An old picture may be larger than this screen (a release drawn on a larger one) and is cut to
// it; one of more than this many screens is no drawing (a few bytes can claim gigapixels).
constexpr uint64_t kMaxPngScreens = 4;

// Reads and decodes one old layer picture on a thread of its own, so that the frame never waits
// for the storage or for a large picture's inflation, and lays it on a transparent picture of
// the screen's size at its own size, at the top left (a smaller picture is not stretched).
class OldLayerReader {
 public:
  OldLayerReader(fs::path path, int width, int height)
      : thread_([this, path = std::move(path), width, height,
                 task = engine::BackgroundTask("older project conversion")]() mutable {
          Read(path, width, height);
          done.Set();
          task.Finish();
        }) {}
  ~OldLayerReader() { thread_.join(); }
  OldLayerReader(const OldLayerReader&) = delete;
  OldLayerReader& operator=(const OldLayerReader&) = delete;

  // Written by the thread before `done`: the screen-sized picture, or nothing when the file is
  // missing or no PNG.
  std::optional<std::vector<engine::Color32>> pixels;
  engine::DoneFlag done;

 private:
  void Read(const fs::path& path, int W, int H) {
    std::vector<uint8_t> png;
    if (engine::ReadWholeFile(path, png, kMaxPngBytes)) return;
    auto pic = engine::DecodePng(png, kMaxPngScreens * uint64_t(W) * uint64_t(H));
    if (!pic) {
      engine::Log("%s is no PNG of a drawing; the layer converts empty", path.c_str());
      return;
    }
    std::vector<engine::Color32> out(size_t(W) * H, engine::Color32{0, 0, 0, 0});
    // Rows are bottom first: the picture's top row goes to the screen's top row.
    const int rows = std::min(pic->height, H), cols = std::min(pic->width, W);
    for (int k = 0; k < rows; ++k)
      std::copy_n(&pic->pixels[size_t(pic->height - 1 - k) * pic->width], cols,
                  &out[size_t(H - 1 - k) * W]);
    pixels = std::move(out);
  }

  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace

void OldProjects::LoadOldFile(const std::string& filename, int releaseNum) {
  const auto release = static_cast<uint32_t>(releaseNum);
  if (release < 3) {
    io_.ShowTipOf(kIncompatibleTip);
    return;
  }
  if (release != 3 && release != 4) return;
  if (converting()) return;
  ctx_.host->StartCoroutine(BeginConversion(filename, releaseNum));
}

engine::Routine OldProjects::BeginConversion(std::string filename, int releaseNum) {
  const fs::path root = ctx_.gameInfo->storeRootFile;
  // Everything that could stop the conversion is looked at before anything changes: the old
  // folder's name (it comes from the list file) and its table, read beside the frames.
  starting_ = true;
  ctx_.notices->ShowLoading(true);
  TableReadResult read;
  bool readable = false;
  std::string name;
  std::error_code ec;
  // Declared after what its work touches, so that its thread is joined before that goes.
  engine::BackgroundJob files("older project conversion");
  if (IsPlainFileName(filename)) {
    files.Start([&read, &readable, root, filename] {
      std::vector<uint8_t> bytes;
      if (engine::ReadWholeFile(root / filename / kTableFileName, bytes, kMaxTableBytes)) return;
      read = ReadProjectTable(bytes);
      readable = !read.table.pages.empty();
    });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
  }
  ctx_.notices->ShowLoading(false);
  starting_ = false;
  if (!readable) {
    engine::Log("cannot convert %s: no readable %s", filename.c_str(), kTableFileName);
    io_.ShowTipOf(kCannotConvertTip);
    co_return;
  }
  // The converted project takes the open one's place: its unsaved work is saved or given up
  // first, as the user says.
  if (io_.mayLeave &&
      !io_.mayLeave([this, filename, releaseNum] { LoadOldFile(filename, releaseNum); }))
    co_return;
  if (converting()) co_return;
  // The new project's fresh folder, claimed beside the frames. Its table and its entry in the
  // list come last, once every picture is written: a conversion cut short (a kill) leaves an
  // unlisted folder, never a listed project of blank pages.
  starting_ = true;
  ctx_.notices->ShowLoading(true);
  co_await engine::WaitUntil{[this] { return !store_.writing(); }};
  store_.FinishWrites();
  const std::string previousName = ctx_.projectFileName;
  const std::string base = store_.FreshFolderName();
  // Starts as the open project's name, which the claim never takes: its folder may not be made.
  name = previousName;
  const SaveFolder& folders = *store_.saveFolder;
  files.Start([&folders, base, &name, &ec] { ec = folders.ClaimFolder(base, name); });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  ctx_.notices->ShowLoading(false);
  starting_ = false;
  store_.FolderPrepared(ec, name);
  if (ec) {
    ctx_.projectFileName = previousName;
    io_.ShowTipOf(kCannotConvertTip);
    co_return;
  }
  co_await Convert104(filename, std::move(read.table));
}

bool OldProjects::ConvertFileInfo4() {
  const RegisterStatus st = RegisterProject(ctx_.gameInfo->storeRootFile, ctx_.projectFileName);
  return st != RegisterStatus::kIoError && st != RegisterStatus::kRefused;
}

std::string OldProjects::progressText() const {
  if (!converting_) return {};
  return std::to_string(pagesDone_) + " / " + std::to_string(pageTotal_);
}

engine::Routine OldProjects::Convert104(std::string filename, ProjectTable table) {
  const fs::path root = ctx_.gameInfo->storeRootFile;
  const fs::path oldFolder = root / filename;
  // The conversion takes many frames: the loading indicator (with the count of pages) keeps the
  // touches away, and the busy state and the page-writing flag the keys and page operations,
  // since the save cameras and the folder are the conversion's meanwhile.
  converting_ = true;
  pagesDone_ = 0;
  pageTotal_ = int(table.pages.size());
  ctx_.notices->ShowLoading(true);
  const State stateBefore = ctx_.gameState.state;
  ctx_.states.Change(State::beginSave);
  ctx_.isSaveingPage = true;
  // A page of its own at the save place, where the save cameras look.
  PageContext pc = ctx_.pageContext();
  PageObj canvas_to_save(pc);
  EditorContext::MoveToSavePageCam(canvas_to_save);
  canvas_to_save.container()->SetActive(true);
  const int M = std::min(int(canvas_to_save.layers.size()), int(ctx_.cameraSaves.size()));
  bool tableWritten = false;
  // The files are written by this job, one picture at a time, while the frames go on; declared
  // after what its work touches, so that its thread is joined before that goes.
  engine::BackgroundJob files("older project conversion");
  for (size_t i = 0; i < table.pages.size(); ++i) {
    const PageRecord& rec = table.pages[i];
    const int layers = std::min(M, int(rec.layerPicNames.size()));
    // The page's old pictures are read beside the frames, all at once.
    std::vector<std::unique_ptr<OldLayerReader>> readers(static_cast<size_t>(layers));
    for (int j = 0; j < layers; ++j) {
      const std::string& name = rec.layerPicNames[j];
      engine::Log("加载第:%d层,图片路径为：%s/%s", j, oldFolder.c_str(), name.c_str());
      if (IsPlainFileName(name))
        readers[j] = std::make_unique<OldLayerReader>(oldFolder / name,
                                                      canvas_to_save.layers[j].texture->width(),
                                                      canvas_to_save.layers[j].texture->height());
    }
    co_await engine::WaitUntil{[&] {
      return std::all_of(readers.begin(), readers.end(),
                         [](const auto& r) { return !r || r->done.Seen(); });
    }};
    // One picture a frame: each costs a render and a write.
    for (int j = 0; j < layers; ++j) {
      const std::string& name = rec.layerPicNames[j];
      engine::Texture& tex = *canvas_to_save.layers[j].texture;
      // A layer whose picture is missing or no PNG converts as an empty layer.
      if (readers[j] && readers[j]->pixels)
        tex.pixels() = std::move(*readers[j]->pixels);
      else
        tex.Fill({0, 0, 0, 0});
      tex.filterMode = engine::FilterMode::Point;
      tex.Apply();
      engine::Camera& cam = *ctx_.cameraSaves[j];
      cam.RenderWhole();
      // The files are written beside the frames; the camera draws nothing else meanwhile.
      files.Start([write = store_.SaveRenderTextureLater(*cam.targetTexture(), name), name] {
        if (auto ec = write())
          engine::Log("cannot write layer %s: %s", name.c_str(), ec.message().c_str());
      });
      co_await engine::WaitUntil{[&files] { return files.done(); }};
      files.Join();
      ++picturesWritten;
    }
    store_.RenderAllLayersComposite();
    const engine::RenderTarget& all = *ctx_.cameraSaveAllLayers->targetTexture();
    std::function<std::error_code()> thumbnail;
    if (i == 0)
      thumbnail = store_.CreateThumbnailLater(
          all, root / ctx_.projectFileName / (ctx_.projectFileName + kThumbnailSuffix));
    files.Start(
        [thumbnail, write = store_.SaveRenderTextureLater(all, rec.picName), name = rec.picName] {
          if (thumbnail) thumbnail();
          if (auto ec = write())
            engine::Log("cannot write page %s: %s", name.c_str(), ec.message().c_str());
        });
    co_await engine::WaitUntil{[&files] { return files.done(); }};
    files.Join();
    ++picturesWritten;
    engine::Log("正在转换第：%d页", int(i));
    pagesDone_ = int(i) + 1;
  }
  ctx_.scene().Destroy(canvas_to_save.LayerContainerPage);
  // The table as read: every record whose names are plain file names (reading stops at the first
  // one that is not), so that no name of the old folder can lead a path out of the new one.
  const std::string converted_name = ctx_.projectFileName;
  // The list is quiet first: a deletion may be writing it.
  co_await engine::WaitUntil{[this] { return !io_.listBusy(); }};
  files.Start([&tableWritten, root, converted_name, bytes = WriteProjectTable(table)] {
    tableWritten = !engine::WriteFileAtomic(root / converted_name / kTableFileName, bytes);
    if (tableWritten) RegisterProject(root, converted_name);
  });
  co_await engine::WaitUntil{[&files] { return files.done(); }};
  files.Join();
  ctx_.isSaveingPage = false;
  converting_ = false;
  ctx_.notices->ShowLoading(false);
  if (ctx_.gameState.state == State::beginSave) ctx_.states.Change(stateBefore);
  if (!tableWritten) {
    engine::Log("cannot write the table of %s", converted_name.c_str());
    io_.ShowTipOf(kCannotConvertTip);
    co_return;
  }
  pages_.UseCurrentPageWindow();
  // Opened as the open window opens a project: its folder and shown pages read beside the
  // frames.
  co_await io_.OpenProject(converted_name);
  engine::Log("converted %s into %s", filename.c_str(), converted_name.c_str());
  ++converted;
}

}  // namespace pomelu::projects
