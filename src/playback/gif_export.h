// Exporting the animation as a GIF beside the project folder: storage root / projectFileName
// + ".gif". The export state puts every live page away into storage, then an encoding thread
// takes one picture per page from the decode pipeline and hands it to the GIF encoder; the main
// thread waits frame by frame under the loading indicator, which counts the frames ("12 / 300")
// and fills a bar. The encoder never runs more than one page ahead of the frame that shows its
// count, so every count is on the screen (a page takes longer to encode than a frame lasts, so
// this costs a window nothing, and a headless run sees the same counts on any machine). The
// start tip is feedback only; the finished file is announced to the media scanner and its place
// is told in the closing tip.
//
// A failure (the file cannot be created or written, a page cannot be stored) clears EncodingFlag
// all the same, tells the user in a tip and returns to stop.
//
// Threads: the main thread runs the state and the routine; `_Encode` runs on the encoding
// thread, which touches only the pipeline, the encoder and the atomic progress fields. The
// encoding thread is a background task; the routine and the progress text read its end and its
// progress as the frame's polling sees them, so that a headless run shows the same frames
// however fast the machine encodes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/platform/background_work.h"
#include "engine/platform/media_scanner.h"
#include "engine/time/routine.h"
#include "model/editor_context.h"
#include "model/tool_state.h"
#include "playback/decode_pipeline.h"
#include "playback/playback_hooks.h"
#include "sound/sound.h"

namespace pomelu::playback {

// A GIF has no alpha, so a frame shows the page as the editor does, on white paper.
inline void FlattenOnPaper(Picture& picture) {
  FlattenOnPaper(std::span<engine::Color32>(picture));
}

// Encodes `pages` pictures taken from the running `pipeline` (page order) into the GIF `gifPath`,
// each frame w × h on white paper (flattened here unless the pipeline delivers them so) with the
// delay of `intervalMs`, and with `pngDir` set also writes them as pngDir/page_0001.png, …;
// `onFrame(i)` after frame i (from 1). Stops the pipeline at the end. Throws std::exception with a
// message on any failure (after stopping the pipeline).
void EncodePages(DecodePipeline& pipeline, int pages, int w, int h, int intervalMs,
                 const std::string& gifPath, const std::string& pngDir,
                 const std::function<void(int)>& onFrame);

// Where one pass over the pages goes; an empty path writes nothing of that kind.
struct ExportTargets {
  std::string gifPath;
  std::string pngDir;
  std::string mp4Path;  // H.264 MP4 at 1000 / intervalMs frames a second
  // The sound the MP4 carries (the GIF never does), from page index 0 on, which shows at its
  // sample frame SoundStartFrame(soundOffsetPages, intervalMs). Not owned: alive until
  // EncodePages returns. Null: no sound.
  const sound::SoundClip* sound = nullptr;
  int soundOffsetPages = 0;
};
void EncodePages(DecodePipeline& pipeline, int pages, int w, int h, int intervalMs,
                 const ExportTargets& targets, const std::function<void(int)>& onFrame);

// What the export button writes.
enum class ExportKind { kGif, kMp4 };

class GifExport : public ToolState {
 public:
  // Keys of the tips in the text table.
  static constexpr const char* kStartTip = "exportStart";
  static constexpr const char* kDoneTip = "exportDone";
  static constexpr const char* kFailedTip = "exportFailed";
  static constexpr const char* kFailedVideoTip = "exportVideoFailed";
  static constexpr const char* kFailedSoundTip = "exportSoundFailed";
  // Looks the finished file may take to open (10 ms apart, on the encoding thread) before the
  // export counts as failed instead of waiting for a file that never appears.
  static constexpr int kOpenAttempts = 10;

  // `interval` is the play speed: every frame's delay is interval / 10 hundredths.
  GifExport(EditorContext& ctx, DecodePipeline& pipeline, PlaybackHooks& hooks, const int& interval)
      : ctx_(ctx), pipeline_(pipeline), hooks_(hooks), interval_(interval) {}
  ~GifExport() override;

  void Frame() override { ExportGif(); }

  // The export button: the state becomes export unless a play or an export runs.
  void OnBtnExportClick(bool playBusy);
  void ExportGif();
  engine::Routine ExportGifFunc();
  // The export file of the open project: NAME.gif, or NAME.mp4 for a video.
  std::string ExportPath() const;

  // From the button to the current page shown again.
  bool busy() const { return running_ || EncodingFlag.load(); }
  // "12 / 300" while the frames are encoded; empty otherwise.
  std::string ProgressText() const;
  // The share of the frames encoded (0 … 1) while they are; negative otherwise.
  float ProgressFraction() const;

  bool firstIn = true;
  std::atomic<bool> EncodingFlag{false};
  std::unique_ptr<engine::MediaScanner> mediaScanner = engine::CreatePlatformMediaScanner();
  // The last export's outcome: empty when it succeeded.
  std::string lastError;
  // The export window's choice for the next export; the GIF unless the user picks the video.
  ExportKind kind = ExportKind::kGif;

 private:
  // `folder`: the project's, whose sound an MP4 carries (read here, on the encoding thread).
  void _Encode(std::string path, std::filesystem::path folder, int pages, int interval,
               ExportKind kind, const engine::BackgroundTask& task);
  // The frame takes in the count of frames encoded and lets the encoder go on to the next page.
  void ShowNextCount();
  // Encoding thread: waits until frame `done` has been counted on the screen (or the export is
  // abandoned).
  void AwaitCounted(int done, const engine::BackgroundTask& task);
  void AndroidScanFile(const std::string& path);

  EditorContext& ctx_;
  DecodePipeline& pipeline_;
  PlaybackHooks& hooks_;
  const int& interval_;
  std::thread encoder_;
  bool running_ = false;
  std::atomic<int> framesDone_{0};
  std::atomic<int> frameTotal_{0};
  // The main thread's view of the encoding: started by the routine, its end as polled, and the
  // frames done as counted at the start of this frame.
  bool encodingStarted_ = false;
  engine::DoneFlag encoded_;
  int shownFramesDone_ = 0;
  // The encoder's pace: the count the main thread has shown, guarded by paceLock_.
  std::mutex paceLock_;
  std::condition_variable paceCv_;
  int framesCounted_ = 0;
  bool paceAbandoned_ = false;
  engine::BackgroundHandOver paceHandOver_;
  std::string encodeError_;  // written by the encoding thread before it clears EncodingFlag
  bool fileOpens_ = false;   // the finished file opens: written by the encoding thread, as above
  std::string encodeErrorKey_;  // the same, a language-table key the tip adds (or empty)
};

}  // namespace pomelu::playback
