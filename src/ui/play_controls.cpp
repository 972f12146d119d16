// The play and export controls; see play_controls.h. Main thread only.
#include "ui/play_controls.h"

#include <cairo.h>

#include "model/localization.h"
#include "ui/export_press.h"
#include "ui/icons.h"
#include "ui/model_views.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr float kTopPitch = 130, kTopFirst = 75;  // the top bar's places, from the right edge
constexpr int kTopRightPlay = 0;
constexpr int kSlotTool = 0;          // the bottom bar's tool slot
constexpr int kMoreExport = 4;        // the "More" panel's export place
constexpr float kSpeedSlider = 0.5f;  // step 5: 100 ms, "10"

void Triangle(cairo_t* cr, const engine::Color&) {
  cairo_move_to(cr, 8, 5);
  cairo_line_to(cr, 19, 12);
  cairo_line_to(cr, 8, 19);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Square(cairo_t* cr, const engine::Color&) {
  cairo_rectangle(cr, 7, 7, 10, 10);
  cairo_fill(cr);
}

void Gauge(cairo_t* cr, const engine::Color&) {
  // A speedometer: an arc and its needle.
  cairo_arc(cr, 12, 10, 8, 0, 3.14159265358979323846);
  cairo_stroke(cr);
  cairo_move_to(cr, 12, 10);
  cairo_line_to(cr, 16.5, 15.5);
  cairo_stroke(cr);
}

void ExportArrow(cairo_t* cr, const engine::Color&) {
  // A picture with an arrow leaving it by its open corner: the animation goes out as a file.
  cairo_move_to(cr, 11, 19);
  cairo_line_to(cr, 4, 19);
  cairo_line_to(cr, 4, 4);
  cairo_line_to(cr, 19, 4);
  cairo_line_to(cr, 19, 11);
  cairo_stroke(cr);
  cairo_move_to(cr, 6.5, 6.5);
  cairo_line_to(cr, 10, 11);
  cairo_line_to(cr, 12, 9);
  cairo_line_to(cr, 14, 11);
  cairo_stroke(cr);
  cairo_move_to(cr, 13, 13);
  cairo_line_to(cr, 21, 21);
  cairo_stroke(cr);
  cairo_move_to(cr, 15.5, 21);
  cairo_line_to(cr, 21, 21);
  cairo_line_to(cr, 21, 15.5);
  cairo_stroke(cr);
}

void RegisterPlayIcons(engine::Resources& r) {
  r.RegisterPicture("Img/UI/play", IconOnGrid(Triangle));
  r.RegisterPicture("Img/UI/stop", IconOnGrid(Square));
  r.RegisterPicture("Img/UI/play_speed", IconOnGrid(Gauge));
  r.RegisterPicture("Img/UI/export", IconOnGrid(ExportArrow));
}

void SetShown(SceneObject* o, bool shown) {
  if (o && o->activeSelf() != shown) o->SetActive(shown);
}

}  // namespace

void PlaySpeedCtrl::OnPlaySpeedChanged() {
  if (!painter || !scrollbar) return;
  std::string label = painter->OnPlaySpeedChanged(scrollbar->value());
  if (text_frame && !label.empty()) text_frame->set_text(label);
}

void PlayView::Update() {
  if (!painter) return;
  const engine::Input& in = engine().input();
  const State s = painter->state();
  if (in.textInputActive) return;  // a space typed in a text field is text, not a play
  if (!in.ctrl() && in.GetKeyDown(engine::Key::Space) && (s == State::stop || s == State::play))
    painter->OnBtnPlayClick();
}

void PlayView::LateUpdate() {
  if (!painter || !uimanager) return;
  const PlaybackView& pb = painter->playView();
  if (pb.shown() != hidden_) {
    hidden_ = pb.shown();
    uimanager->ShowPlayCanHideUI(!hidden_);
    if (hidden_) uimanager->CloseAllWindows();
  }
  const bool inPlay = painter->state() == State::play;
  if (inPlay != inPlay_) {
    inPlay_ = inPlay;
    // The speed button takes the tool slot for the play and gives it back after.
    if (inPlay)
      uimanager->ShowBtn("Btn_PlaySpeed");
    else
      uimanager->ShowLastBtn();
    if (!inPlay) SetShown(speedWindow, false);
  }
  if (playIcon) {
    const char* want = pb.shown() ? "Img/UI/stop" : "Img/UI/play";
    if (playIcon->resourcePath() != want) playIcon->SetResource(want);
  }
  if (recLabel && pb.recLabel() != recKey_) {
    recKey_ = pb.recLabel();
    recLabel->set_text(TextOf(engine(), recKey_.c_str()));
  }
  if (progress) {
    std::string t = pb.exportProgress();
    if (t.empty()) t = painter->conversionProgress();  // the spinner of an older project's too
    if (progress->text() != t) progress->set_text(t);
  }
  if (progressBar) {
    const float f = pb.exportFraction();
    SetShown(&progressBar->gameObject(), f >= 0);
    if (f >= 0 && progressFill && progressFill->anchorMax().x != f)
      progressFill->set_anchorMax({f, 1});
  }
}

PlayControls BuildPlayControls(const InterfaceBuild& b) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  engine::Scene& scene = b.engine.scene();
  RegisterPlayIcons(b.engine.resources());
  auto closeMore = b.CloseMore();
  PlayControls out;

  // The play canvas lies on the paper, beneath the layer views: those hide while it shows.
  if (SceneObject* paper = b.canvas ? b.canvas->Find("Paper") : nullptr) {
    SceneObject* playCanvas = MakeUI(scene, "playCanvas", paper);
    playCanvas->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    SceneObject* raw = MakeUI(scene, "rawImagePlayPage", playCanvas);
    raw->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    auto* image = raw->AddComponent<engine::RawImage>();
    image->set_backdrop(true);  // at the back with the paper: the layer views go over it
    p->SetPlayCanvas(playCanvas, image);
    playCanvas->SetActive(false);
  }

  SceneObject* top = b.container ? b.container->Find("TopBar") : nullptr;
  IconButton play;
  if (top) {
    play = MakeIconButton(top, "Btn_Play", "Img/UI/play", {1, 1},
                          {-(kTopFirst + kTopRightPlay * kTopPitch), -style::kTopBarHeight / 2}, s);
    OnClick(play.button, b.managerObj, [p, closeMore] {
      closeMore();
      p->OnBtnPlayClick();
    });
    play.look->isActive = [p] { return p->playView().shown(); };
    out.play = play.object;
  }

  // The speed window: the scroll bar, its label, and the record button.
  Sheet win =
      MakeBottomSheet(b.container, "Win_PlaySpeed",
                      Localized(b.engine, "titlePlaySpeed", "Play speed"), 260, kSheetBottom, s);
  engine::Slider* bar = MakeSlider(win.content, "Scrollbar_PlaySpeed", 70, 40, 110, s);
  bar->set_value(kSpeedSlider, false);
  engine::Text* label = MakeLabel(win.content, "Text_Frame", "10", 44, style::kInk,
                                  engine::TextAnchor::MiddleCenter, s);
  label->rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {-s(200), s(60)}, {s(260), s(100)});
  auto* ctrl = win.window->AddComponent<PlaySpeedCtrl>();
  ctrl->scrollbar = bar;
  ctrl->text_frame = label;
  ctrl->painter = p;
  bar->AddListener([ctrl](float) { ctrl->OnPlaySpeedChanged(); });
  // The record button records nothing, so it is kept out of sight (its handler stays).
  IconButton rec = MakeIconButton(win.content, "Btn_Rec", "Img/UI/stop", {0.5f, 0}, {200, 60}, s);
  rec.icon->gameObject().SetActive(false);
  engine::Text* recText =
      MakeLabel(rec.object, "Text_Btn_Rec", TextOf(b.engine, playback::Playback::kRecordKey), 40,
                style::kInk, engine::TextAnchor::MiddleCenter, s);
  recText->rectTransform()->Stretch({0, 0}, {1, 1});
  OnClick(rec.button, b.managerObj, [p] { p->OnBtnRecClick(); });
  rec.object->SetActive(false);
  out.speedWindow = win.window;

  // The speed button shares the tool slot; it opens its window only during a play.
  if (SceneObject* bottom = b.container ? b.container->Find("BottomBar") : nullptr) {
    IconButton speed = MakeIconButton(bottom, "Btn_PlaySpeed", "Img/UI/play_speed",
                                      {(kSlotTool + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
    OnClick(speed.button, b.managerObj, [p, ui = b.ui, w = win.window] {
      if (p->state() != State::play) return;
      if (w->activeSelf())
        ui->HideWindow("Win_PlaySpeed");
      else
        ui->ShowWindow("Win_PlaySpeed");
    });
    speed.look->isActive = [w = win.window] { return w->activeSelf(); };
    speed.object->SetActive(false);
    out.playSpeed = speed.object;
  }

  if (SceneObject* more = b.container ? b.container->Find("Panel_botom_container") : nullptr) {
    IconButton exp = MakeIconButton(more, "Btn_Export", "Img/UI/export",
                                    {(kMoreExport + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
    // A short press exports the GIF; holding the button opens the export window.
    exp.button->set_enabled(false);
    auto* press = exp.object->AddComponent<ExportPress>();
    press->onTap = [p, closeMore] {
      closeMore();
      p->OnBtnExportGifClick();
    };
    press->onHold = [p, ui = b.ui, closeMore] {
      closeMore();
      if (!p->playView().playing() && !p->playView().exportBusy()) ui->ShowWindow("Win_Export");
    };
    out.exportBtn = exp.object;
  }

  // The export window: the GIF or the MP4 video, the kind of the last export highlighted.
  Sheet exportWin = MakeBottomSheet(b.container, "Win_Export", TextOf(b.engine, "titleExport"), 200,
                                    kSheetBottom, s);
  for (bool video : {false, true}) {
    IconButton choice =
        MakeIconButton(exportWin.content, video ? "Btn_ExportMp4" : "Btn_ExportGif",
                       "Img/UI/export", {video ? 0.72f : 0.28f, 0.5f}, {0, 0}, s, 160);
    choice.icon->gameObject().SetActive(false);
    // A pill as wide as its label needs in either language.
    choice.object->GetComponent<engine::RectTransform>()->set_sizeDelta({s(380), s(160)});
    engine::Text* t = MakeLabel(choice.object, video ? "Text_Btn_ExportMp4" : "Text_Btn_ExportGif",
                                TextOf(b.engine, video ? "exportKindMp4" : "exportKindGif"), 44,
                                style::kInk, engine::TextAnchor::MiddleCenter, s);
    t->rectTransform()->Stretch({0, 0}, {1, 1});
    OnClick(choice.button, b.managerObj, [p, ui = b.ui, video] {
      ui->HideWindow("Win_Export");
      if (video)
        p->OnBtnExportMp4Click();
      else
        p->OnBtnExportGifClick();
    });
    const playback::ExportKind kind = video ? playback::ExportKind::kMp4 : playback::ExportKind::kGif;
    choice.look->isActive = [p, kind] { return p->playView().exportKind() == kind; };
  }
  out.exportWindow = exportWin.window;

  // The frame count of an export (or the page count of a conversion) under the spinner, and a
  // bar that fills with an export's.
  engine::Text* progress = nullptr;
  engine::Image* progressBar = nullptr;
  engine::RectTransform* progressFill = nullptr;
  if (SceneObject* loading = b.canvas ? b.canvas->Find("ImageLoading") : nullptr) {
    progress = MakeLabel(loading, "Text_LoadingProgress", "", 48, style::kOnDark,
                         engine::TextAnchor::MiddleCenter, s);
    progress->rectTransform()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -s(170)}, {s(600), s(90)});
    SceneObject* bar = MakeUI(scene, "Bar_LoadingProgress", loading);
    bar->GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -s(250)},
                                                      {s(600), s(24)});
    progressBar = bar->AddComponent<engine::Image>();
    progressBar->set_color({1, 1, 1, 0.3f});
    progressBar->set_cornerRadius(s(12));
    progressBar->raycastTarget = false;
    SceneObject* fill = MakeUI(scene, "Fill", bar);
    progressFill = fill->GetComponent<engine::RectTransform>();
    progressFill->Stretch({0, 0}, {0, 1});
    auto* fillImage = fill->AddComponent<engine::Image>();
    fillImage->set_color(style::kOnDark);
    fillImage->set_cornerRadius(s(12));
    fillImage->raycastTarget = false;
    bar->SetActive(false);
  }

  auto* view = b.managerObj->AddComponent<PlayView>();
  view->painter = p;
  view->uimanager = b.ui;
  view->playIcon = play.icon;
  view->recLabel = recText;
  view->progress = progress;
  view->progressBar = progressBar;
  view->progressFill = progressFill;
  view->speedWindow = win.window;
  return out;
}

}  // namespace pomelu
