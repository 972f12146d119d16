// Playing the animation; see playback.h. Main thread only.
#include "playback/playback.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/platform/log.h"
#include "model/localization.h"
#include "playback/play_sound.h"

namespace pomelu::playback {

namespace {

// The tip when a play has a sound but no device to play it on.
constexpr const char* kNoDeviceTip = "soundNoDevice";

constexpr PlaySpeed kSpeeds[] = {{2000, "0.5"}, {1000, "1"}, {500, "2"},   {250, "4"},
                                 {170, "5.9"},  {100, "10"}, {80, "12.5"}, {70, "14.2"},
                                 {60, "16.7"},  {50, "20"},  {40, "25"}};

}  // namespace

int PlaySpeedStep(float scrollbarValue) {
  const float tenfold = scrollbarValue * 10.0f;
  return int(double(tenfold) + 0.5);
}

PlaySpeed PlaySpeedOf(int step) {
  if (step >= 0 && step < int(std::size(kSpeeds))) return kSpeeds[step];
  return {step * 10, ""};
}

std::string Playback::OnPlaySpeedChanged(float value) {
  PlaySpeed s = PlaySpeedOf(PlaySpeedStep(value));
  interval = s.interval;
  return s.label;
}

void Playback::Start() {
  if (ctx_.width <= 0 || ctx_.height <= 0) return;
  // Transparent until a play shows a picture in it: its memory is taken then, not for the whole
  // run.
  texture2 = std::make_shared<engine::Texture>(ctx_.width, ctx_.height);
  texture2->filterMode = engine::FilterMode::Point;
  texture2->Apply();
  if (ctx_.rawImagePlayPage) ctx_.rawImagePlayPage->set_texture(texture2);
  if (playCanvas) playCanvas->SetActive(false);
}

void Playback::OnBtnPlayClick(bool exportBusy) {
  // Neither an export nor a play that is still starting or ending takes a press: both use the
  // decode workers and play_flag.
  if (exportBusy || starting_ || stopping_) return;
  ctx_.host->StartCoroutine(DoPlay());
}

void Playback::ShowPlayCanvas(bool show) {
  playShown = show;
  if (playCanvas) playCanvas->SetActive(show);
  for (engine::RawImage* r : ctx_.rawImageList)
    if (r) r->gameObject().SetActive(!show);
}

engine::Routine Playback::StorePage(int i, bool* ok) {
  *ok = true;
  if (i < 0 || i >= int(ctx_.PageList.size()) || ctx_.PageList[size_t(i)]->isEmpty) co_return;
  const int failures = hooks_.pageStoreFailures ? hooks_.pageStoreFailures() : 0;
  hooks_.movePageToHardware(i);
  co_await engine::WaitUntil{[&] {
    if (i >= int(ctx_.PageList.size()) || ctx_.PageList[size_t(i)]->isEmpty) return true;
    if (hooks_.pageStoreFailures && hooks_.pageStoreFailures() != failures) *ok = false;
    return !*ok;
  }};
}

engine::Routine Playback::DoPlay() {
  if (ctx_.play_flag) {
    co_await StopPlay();
    co_return;
  }
  starting_ = true;
  // The sound device opens beside the save, so that the play's first picture finds it ready.
  if (hooks_.sound && hooks_.sound().samples) ctx_.engine().audio().Prepare();
  if (ctx_.resetView) ctx_.resetView();
  hooks_.save();
  co_await engine::WaitUntil{[this] { return ctx_.gameState.state == State::stop; }};
  ShowPlayCanvas(true);
  ctx_.play_flag = true;
  co_await StartPlay();
  starting_ = false;
}

engine::Routine Playback::StartPlay() {
  ctx_.notices->ShowLoading(true);
  bool ok = true;
  if (ctx_.cur_p >= 1) co_await StorePage(ctx_.cur_p - 1, &ok);
  if (ok) co_await StorePage(ctx_.cur_p, &ok);
  ctx_.notices->ShowLoading(false);
  if (!ok) {
    // A page that cannot be stored would play what storage held before: no play, and the page
    // stays live with everything on it (the store has told the user why).
    ShowPlayCanvas(false);
    ctx_.play_flag = false;
    ctx_.states.Change(State::stop);
    hooks_.showPage();
    co_return;
  }
  ctx_.states.Change(State::play);
  std::vector<std::string> names;
  for (const auto& page : ctx_.PageList) names.push_back(page->picName);
  picturesShown = 0;
  if (ctx_.finishPageWrites) ctx_.finishPageWrites();
  pipeline_.Start(std::filesystem::path(ctx_.gameInfo->storeRootFile) / ctx_.projectFileName,
                  std::move(names), ctx_.pixsCnt);
  // The first picture is shown as soon as the workers have it, and the cadence counts from it:
  // a play never opens on what an earlier play left in the texture.
  firstPicturePending_ = true;
  ctx_.host->InvokeRepeating(kTimer, kFirstTick, kTickPeriod, [this] { UpdateFrame(); });
}

void Playback::UpdateFrame() {
  if (ctx_.play_flag && firstPicturePending_) {
    LoadPageForPlay();
    if (picturesShown > 0) {
      firstPicturePending_ = false;
      idx_update = 0;
      StartSound();
    }
    ++idx_update;
    return;
  }
  // A device still opening: the sound starts at the picture shown once it is ready. A sound
  // muted, moved, replaced or removed during the play is heard so from the picture shown on.
  if (ctx_.play_flag && (soundWaits_ || ctx_.sound.changes != soundChanges_)) {
    const bool drove = soundDrives_;
    StartSound();
    if (drove && !soundDrives_) idx_update = 1;  // the timer's next picture a whole interval on
  }
  if (ctx_.play_flag && soundDrives_) {
    FollowSound();
    ++idx_update;
    return;
  }
  const int every = interval / 10;
  // An interval under 10 ms (set directly; the speed table never gives one) would divide by
  // zero: a picture is then due at every tick.
  if (ctx_.play_flag && (every == 0 || idx_update % every == 0)) {
    idx_update = 0;
    LoadPageForPlay();
  }
  ++idx_update;
}

void Playback::StartSound() {
  if (soundDrives_) ctx_.engine().audio().Stop();
  soundDrives_ = soundWaits_ = false;
  soundChanges_ = ctx_.sound.changes;
  PlaySound sound = hooks_.sound ? hooks_.sound() : PlaySound{};
  if (!sound.samples || ctx_.PageList.empty()) return;
  engine::AudioOutput& audio = ctx_.engine().audio();
  if (!audio.prepared()) {
    soundWaits_ = true;
    return;
  }
  if (!audio.Open()) {
    if (!noDeviceTold_) ctx_.notices->ShowTip(TextOf(ctx_.engine(), kNoDeviceTip));
    noDeviceTold_ = true;
    return;
  }
  soundInterval_ = interval;
  soundPicture_ = std::max(0, picturesShown - 1);
  SoundTimeline t;
  t.pageCount = int64_t(ctx_.PageList.size());
  t.firstPage = soundPicture_ % t.pageCount;
  t.framesPerPage = FramesPerPage(std::max(interval, 1));
  t.offsetPages = sound.offsetPages;
  audio.Play(std::make_shared<PlaySoundSource>(std::move(sound.samples), t));
  soundDrives_ = true;
}

void Playback::FollowSound() {
  // A new speed lays the sound out again from the picture shown now.
  if (interval != soundInterval_) {
    StartSound();
    if (!soundDrives_) return;
  }
  const int64_t heard = ctx_.engine().audio().HeardFrames();
  const int64_t due = soundPicture_ + heard / FramesPerPage(std::max(interval, 1));
  // Pictures that are already past are passed over; only the one due is uploaded.
  for (int64_t shown = picturesShown - 1; shown < due; ++shown)
    if (!TakePicture(shown + 1 == due)) break;
}

bool Playback::TakePicture(bool show) {
  if (show) {
    const int before = picturesShown;
    LoadPageForPlay();
    return picturesShown != before;
  }
  Picture picture;
  if (!pipeline_.TryTake(picture)) return false;
  pipeline_.Recycle(std::move(picture));
  ++picturesShown;
  return true;
}

void Playback::LoadPageForPlay() {
  Picture picture;
  if (!texture2 || !pipeline_.TryTake(picture)) return;
  if (picture.size() != texture2->pixels().size()) return;
  // The picture's memory becomes the texture's; the texture's old memory goes back to the
  // workers for a later page.
  texture2->pixels().swap(picture);
  texture2->filterMode = engine::FilterMode::Point;
  texture2->Apply();
  if (ctx_.rawImagePlayPage) ctx_.rawImagePlayPage->SetDirty();
  pipeline_.Recycle(std::move(picture));
  ++picturesShown;
}

engine::Routine Playback::StopPlay() {
  stopping_ = true;
  if (ctx_.resetView) ctx_.resetView();
  if (hooks_.showInterstitialOnce) hooks_.showInterstitialOnce();
  ShowPlayCanvas(false);
  ctx_.host->CancelInvoke(kTimer);
  firstPicturePending_ = false;
  if (soundDrives_) ctx_.engine().audio().Stop();
  soundDrives_ = soundWaits_ = false;
  pipeline_.Stop();
  ctx_.play_flag = false;
  ctx_.states.Change(State::stop);
  // The current page comes back only once no worker can still read or write.
  co_await engine::WaitUntil{[this] { return pipeline_.RunningWorkers() == 0; }};
  pipeline_.Join();
  // The last picture shown is hidden now; the next play shows its own first.
  if (texture2) texture2->ReleasePixels(), texture2->Apply();
  hooks_.showPage();
  stopping_ = false;
}

void Playback::OnBtnRecClick() {
  recLabel = rec_flag ? kRecordKey : kStopRecordKey;
  rec_flag = !rec_flag;
}

}  // namespace pomelu::playback
