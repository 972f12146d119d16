// Exporting the animation as a GIF; see gif_export.h.
#include "playback/gif_export.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/log.h"
#include "engine/platform/output_file.h"
#include "engine/platform/png.h"
#include "format/project_files.h"
#include "gif/gif_encoder.h"
#include "model/localization.h"
#include "playback/export_sound.h"
#include "video/mp4_encoder.h"

namespace pomelu::playback {

static_assert(sound::kRate == video::Mp4Encoder::kSoundRate &&
                  sound::kChannels == video::Mp4Encoder::kSoundChannels,
              "the decoded sound is what the MP4 writer takes");

GifExport::~GifExport() {
  {
    std::lock_guard<std::mutex> lock(paceLock_);
    paceAbandoned_ = true;
  }
  paceHandOver_.Give();
  paceCv_.notify_all();
  pipeline_.Stop();
  if (encoder_.joinable()) encoder_.join();
}

void GifExport::OnBtnExportClick(bool playBusy) {
  if (ctx_.play_flag || playBusy || busy() || ctx_.gameState.state == State::export_) return;
  running_ = true;
  ctx_.states.Change(State::export_);
}

void GifExport::ExportGif() {
  if (!firstIn) return;
  firstIn = false;
  running_ = true;
  ctx_.host->StartCoroutine(ExportGifFunc());
}

std::string GifExport::ExportPath() const {
  return ctx_.gameInfo->storeRootFile + "/" + ctx_.projectFileName +
         (kind == ExportKind::kMp4 ? ".mp4" : ".gif");
}

std::string GifExport::ProgressText() const {
  if (!encodingStarted_ || encoded_.Seen()) return {};
  return std::to_string(shownFramesDone_) + " / " + std::to_string(frameTotal_.load());
}

float GifExport::ProgressFraction() const {
  if (!encodingStarted_ || encoded_.Seen()) return -1;
  const int total = frameTotal_.load();
  return total > 0 ? float(shownFramesDone_) / float(total) : 0.0f;
}

void GifExport::ShowNextCount() {
  shownFramesDone_ = framesDone_.load();
  {
    std::lock_guard<std::mutex> lock(paceLock_);
    if (framesCounted_ == shownFramesDone_) return;
    framesCounted_ = shownFramesDone_;
  }
  paceHandOver_.Give();
  paceCv_.notify_all();
}

void GifExport::AwaitCounted(int done, const engine::BackgroundTask& task) {
  std::unique_lock<std::mutex> lock(paceLock_);
  paceHandOver_.Wait(task, paceCv_, lock, [&] { return paceAbandoned_ || framesCounted_ >= done; });
}

void GifExport::AndroidScanFile(const std::string& path) {
  try {
    if (mediaScanner) mediaScanner->ScanFile({path});
  } catch (const std::exception& e) {
    engine::Log("media scan of %s failed: %s", path.c_str(), e.what());
  }
}

engine::Routine GifExport::ExportGifFunc() {
  lastError.clear();
  ctx_.notices->CloseAllWindows();
  // The tip is feedback only: the pages are put away at once.
  ctx_.notices->ShowTip(Localized(ctx_.engine(), kStartTip, "Exporting"));
  ctx_.notices->ShowLoading(true);
  bool ok = IsPlainFileName(ctx_.projectFileName);
  if (!ok) lastError = "the project has no plain folder name";
  // Every live page goes to storage, so that the stored pictures are what the user sees.
  for (int i = 0; ok && i < int(ctx_.PageList.size()); ++i) {
    if (ctx_.PageList[size_t(i)]->isEmpty) continue;
    const int failures = hooks_.pageStoreFailures ? hooks_.pageStoreFailures() : 0;
    hooks_.movePageToHardware(i);
    co_await engine::WaitUntil{[&] {
      if (i >= int(ctx_.PageList.size()) || ctx_.PageList[size_t(i)]->isEmpty) return true;
      if (hooks_.pageStoreFailures && hooks_.pageStoreFailures() != failures) ok = false;
      return !ok;
    }};
    if (!ok) lastError = "page " + std::to_string(i + 1) + " could not be stored";
  }
  // Pages that could only be kept in memory are read from their files too.
  if (ok && hooks_.writeKeptPages) {
    bool written = false;
    co_await hooks_.writeKeptPages(&written);
    if (!written) {
      ok = false;
      lastError = "pages kept in memory could not be stored";
    }
  }
  const std::string path = ExportPath();
  std::string failKey;  // a refusal the closing tip names (the project's sound)
  if (ok) {
    std::vector<std::string> names;
    for (const auto& page : ctx_.PageList) names.push_back(page->picName);
    framesDone_ = 0;
    shownFramesDone_ = 0;
    frameTotal_ = int(names.size());
    {
      std::lock_guard<std::mutex> lock(paceLock_);
      framesCounted_ = 0;
    }
    encodeError_.clear();
    encodeErrorKey_.clear();
    // play_flag keeps the page operations, saving and the play button away meanwhile.
    ctx_.play_flag = true;
    EncodingFlag = true;
    // The pictures are read from their files: writes still under way land first, frame by frame.
    if (hooks_.pageWrites) co_await engine::WaitUntil{[this] { return !hooks_.pageWrites(); }};
    if (ctx_.finishPageWrites) ctx_.finishPageWrites();
    const std::filesystem::path folder =
        std::filesystem::path(ctx_.gameInfo->storeRootFile) / ctx_.projectFileName;
    pipeline_.Start(folder, std::move(names), ctx_.pixsCnt, true);
    if (encoder_.joinable()) encoder_.join();
    encoded_.Clear();
    encodingStarted_ = true;
    fileOpens_ = false;
    encoder_ = std::thread([this, path, folder, n = int(ctx_.PageList.size()), ms = interval_,
                            k = kind, task = engine::BackgroundTask("export encoding")]() mutable {
      _Encode(path, folder, n, ms, k, task);
      // The file must be there and no longer held by the encoder: looked at here, beside the
      // frames.
      for (int attempt = 0; attempt < kOpenAttempts && encodeError_.empty(); ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine::NoteFileAccess(engine::FileOp::kOpen, path);
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
          std::fclose(f);
          fileOpens_ = true;
          break;
        }
      }
      encoded_.Set();
      task.Finish();
    });
    // Each frame takes the count in and lets the encoder go on, whatever state the editor is in.
    co_await engine::WaitUntil{[this] {
      ShowNextCount();
      return encoded_.Seen();
    }};
    encoder_.join();
    encodingStarted_ = false;
    ctx_.play_flag = false;
    if (!encodeError_.empty()) {
      ok = false;
      lastError = encodeError_;
    }
    failKey = encodeErrorKey_;
  }
  ctx_.notices->ShowLoading(false);
  if (ok && !fileOpens_) {
    ok = false;
    lastError = "the exported file cannot be opened";
  }
  if (ok) {
    AndroidScanFile(path);
    // Where the file went, so that the user can find it.
    ctx_.notices->ShowTip(Localized(ctx_.engine(), kDoneTip, "Exported") + "\n" + path);
  } else {
    engine::Log("export to %s failed: %s", path.c_str(), lastError.c_str());
    const char* failed = !failKey.empty()           ? kFailedSoundTip
                         : kind == ExportKind::kMp4 ? kFailedVideoTip
                                                    : kFailedTip;
    std::string tip = Localized(ctx_.engine(), failed, "Export failed");
    if (!failKey.empty()) tip += "\n" + Localized(ctx_.engine(), failKey.c_str(), failKey);
    ctx_.notices->ShowTip(tip);
  }
  firstIn = true;
  ctx_.states.Change(State::stop);
  co_await engine::WaitUntil{[this] { return pipeline_.RunningWorkers() == 0; }};
  pipeline_.Join();
  hooks_.showPage();
  running_ = false;
}

void EncodePages(DecodePipeline& pipeline, int pages, int w, int h, int intervalMs,
                 const std::string& gifPath, const std::string& pngDir,
                 const std::function<void(int)>& onFrame) {
  EncodePages(pipeline, pages, w, h, intervalMs, ExportTargets{gifPath, pngDir, {}}, onFrame);
}

void EncodePages(DecodePipeline& pipeline, int pages, int w, int h, int intervalMs,
                 const ExportTargets& targets, const std::function<void(int)>& onFrame) {
  const std::string& pngDir = targets.pngDir;
  try {
    std::optional<gif::GifEncoder> encoder;
    if (!targets.gifPath.empty()) {
      encoder.emplace();
      encoder->SetDelay(intervalMs);
      encoder->Start(targets.gifPath);
    }
    std::optional<video::Mp4Encoder> mp4;
    if (!targets.mp4Path.empty()) {
      mp4.emplace();
      const int ms = std::max(intervalMs, 1);
      if (targets.sound)
        mp4->SetSound(targets.sound->samples, SoundStartFrame(targets.soundOffsetPages, ms));
      mp4->Start(targets.mp4Path, w, h, 1000, ms);
    }
    Picture picture;
    for (int i = 0; i < pages; ++i) {
      if (!pipeline.Take(picture)) throw std::runtime_error("the page pictures stopped coming");
      if (!pipeline.onPaper()) FlattenOnPaper(picture);
      if (!pngDir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "page_%04d.png", i + 1);
        const std::filesystem::path p = std::filesystem::path(pngDir) / name;
        std::vector<uint8_t> png = engine::EncodePng(picture, w, h);
        if (png.empty() || engine::WriteOutputFile(p, png))
          throw std::runtime_error("cannot write '" + p.string() + "'");
      }
      if (picture.size() < size_t(w) * size_t(h))
        throw std::runtime_error("a page picture is smaller than the screen");
      if (mp4) mp4->AddFrame(picture.data());
      if (encoder) {
        gif::GifFrame frame;
        frame.width = w;
        frame.height = h;
        frame.pixels = std::move(picture);
        // The encoder may keep the picture for a lane and give back the memory of a page it has
        // done with: the decode workers fill that one next.
        encoder->AddFrameTaking(frame);
        picture = std::move(frame.pixels);
      }
      pipeline.Recycle(std::move(picture));
      picture.clear();
      if (onFrame) onFrame(i + 1);
    }
    // Pictures decoded past the last page (page 0 again) are dropped with the queue.
    pipeline.Stop();
    if (encoder) encoder->Finish();
    if (mp4) mp4->Finish();
  } catch (...) {
    pipeline.Stop();
    throw;
  }
}

void GifExport::_Encode(std::string path, std::filesystem::path folder, int pages, int interval,
                        ExportKind kind, const engine::BackgroundTask& task) {
  try {
    ExportTargets targets;
    (kind == ExportKind::kMp4 ? targets.mp4Path : targets.gifPath) = std::move(path);
    // The video carries the project's sound; one that does not decode fails the export (a video
    // without its sound would pass for a good one). The GIF has no sound.
    ExportSound sound;
    if (kind == ExportKind::kMp4) {
      sound = LoadExportSound(folder, {});
      if (sound.present && !sound.clip) {
        encodeErrorKey_ = sound.errorKey;
        throw std::runtime_error("the project's sound cannot be used: " + sound.errorKey);
      }
      if (sound.clip) {
        targets.sound = &*sound.clip;
        targets.soundOffsetPages = sound.offsetPages;
      }
    }
    EncodePages(pipeline_, pages, ctx_.ScreenWidth, ctx_.ScreenHeight, interval, targets,
                [this, pages, &task](int done) {
                  ++framesDone_;
                  if (done < pages) AwaitCounted(done, task);
                });
  } catch (const std::exception& e) {
    pipeline_.Stop();  // EncodePages stops it too; a failure before it must as well
    encodeError_ = e.what();
  }
  EncodingFlag = false;
}

}  // namespace pomelu::playback
