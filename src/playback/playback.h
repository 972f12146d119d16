// Playing the animation: the play button saves the project, puts the live pages away and starts
// the decode pipeline; a repeating timer (UpdateFrame, every 0.01 s) shows the first picture as
// soon as it is decoded and from then on the oldest queued picture every `interval` milliseconds
// in the play texture. The same button stops the play and
// shows the current page again once every worker has ended. Also the play-speed table and the
// record button's flag.
//
// A project with a sound (not muted) plays it from the play's first picture on, through the
// engine's sound device, and the device's clock then decides the picture: at each tick the page
// due is the one at the sound's time, so pictures and sound never drift apart at any speed (a
// picture decoded too late to be seen is passed over rather than make every later one late). A
// change of speed, or of the sound itself (muted, moved, replaced, removed), starts it again at
// the page shown. Without a sound, or muted, or when
// no device opens (said once in a tip), the ticks count the interval as they always have.
//
// The interface follows this object: `playShown` (the play canvas is up) hides the controls of
// the play-hidden set, the tool state play puts the speed button into the tool slot, and the play
// button shows "stop" while `playShown`. Main thread only; the workers are the pipeline's.
#pragma once

#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "engine/time/routine.h"
#include "model/editor_context.h"
#include "playback/decode_pipeline.h"
#include "playback/playback_hooks.h"

namespace pomelu::playback {

// One step of the play-speed scroll bar: the interval and the label ("" for a step outside the
// table: the label stays as it is).
struct PlaySpeed {
  int interval;
  const char* label;
};
// step = value × 10 in single precision, plus 0.5 in double precision, truncated toward zero.
int PlaySpeedStep(float scrollbarValue);
// The table of steps 0 … 10; a step outside it gives step × 10 ms and no label.
PlaySpeed PlaySpeedOf(int step);

class Playback {
 public:
  static constexpr int kInitialInterval = 100;  // ms: 10 pictures a second, step 5
  // The timer ticks from the frame after the workers start: the first picture is shown as soon
  // as it is decoded.
  static constexpr float kFirstTick = 0.01f, kTickPeriod = 0.01f;
  // The key of the repeating timer on the host, to cancel it by.
  static constexpr const char* kTimer = "UpdateFrame";
  // Keys of the record button's two texts in the text table.
  static constexpr const char* kRecordKey = "record";
  static constexpr const char* kStopRecordKey = "stop";

  Playback(EditorContext& ctx, DecodePipeline& pipeline, PlaybackHooks& hooks)
      : ctx_(ctx), pipeline_(pipeline), hooks_(hooks) {}

  // Before the first frame: the play texture (transparent) in the play canvas's widget.
  void Start();

  // Starts or stops a play, unless an export runs (`exportBusy`) or a play is being started.
  void OnBtnPlayClick(bool exportBusy);
  engine::Routine DoPlay();
  engine::Routine StartPlay();
  void UpdateFrame();
  void LoadPageForPlay();
  void OnBtnRecClick();
  // The play-speed scroll bar moved to `value` (0 … 1); returns the label to show (empty: keep).
  std::string OnPlaySpeedChanged(float value);

  // A play is being started, runs, or is waiting for its workers to end.
  bool busy() const { return starting_ || ctx_.play_flag || stopping_; }

  int interval = kInitialInterval;
  int idx_update = 0;
  bool rec_flag = false;
  std::string recLabel = kRecordKey;  // the key of the record button's text
  bool playShown = false;          // the play canvas is up
  std::shared_ptr<engine::Texture> texture2;
  engine::SceneObject* playCanvas = nullptr;  // holds ctx.rawImagePlayPage
  // Pictures taken from the queue since the play began, passed over or shown (for tests and
  // the frame-time log): picture k is of page k mod the page count.
  int picturesShown = 0;
  // The sound's clock decides the pictures of the play under way.
  bool soundDrives() const { return soundDrives_; }

 private:
  engine::Routine StopPlay();
  // Waits until page i is away or its store failed; false on failure.
  engine::Routine StorePage(int i, bool* ok);
  void ShowPlayCanvas(bool show);
  // Starts the sound at the picture shown now, when the project has one to play.
  void StartSound();
  // A tick of a play the sound's clock decides.
  void FollowSound();
  // Takes the next picture off the queue; shows it when `show`, else passes over it. False when
  // none is decoded yet.
  bool TakePicture(bool show);

  EditorContext& ctx_;
  DecodePipeline& pipeline_;
  PlaybackHooks& hooks_;
  bool starting_ = false;
  bool stopping_ = false;
  // The play has shown no picture yet: every tick looks for the first one.
  bool firstPicturePending_ = false;
  bool soundDrives_ = false;
  bool soundWaits_ = false;    // for the device to finish opening
  uint64_t soundChanges_ = 0;  // the project's sound as the play took it
  int soundInterval_ = 0;      // the interval the sound was started at
  int64_t soundPicture_ = 0;   // the picture shown when the sound was started
  bool noDeviceTold_ = false;  // the tip that no sound device opened was shown in this run
};

}  // namespace pomelu::playback
