// The open window, its items and their tap / hold questions. Main thread only.
//
// Layout at the 1080-pixel reference width:
//
//   +--------------------------------------------+
//   | Open a project                        [x]  |  title line
//   | [thumbnail]  202473957                     |  one row per project, 5 to a page
//   | [thumbnail]  2024731012                    |
//   |   ...                                      |
//   |            [<]   2 / 3   [>]               |  pager, only with more than one page
//   +--------------------------------------------+
#include "ui/open_window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "editor/painter.h"
#include "ui/gif_thumbnail.h"
#include "ui/icons.h"
#include "ui/localization.h"
#include "ui/msg_box.h"
#include "ui/ui_manager.h"
#include "ui/widget_factory.h"

namespace pomelu {

namespace fs = std::filesystem;
using engine::SceneObject;
using engine::Vec2;

namespace {

// ----- geometry (reference pixels) -----
constexpr float kCardWidth = 960;
constexpr float kHeaderHeight = 130;
constexpr float kRowHeight = 180;
// 20 more than a row's height: the gap between two rows, half of it above and half below each row.
constexpr float kRowPitch = 200;
constexpr float kListInset = 30;  // between the card's sides and the rows
constexpr float kFooterHeight = 170;
// With 5 rows: 130 + 5 * 200 + 170 = 1300.
constexpr float kCardHeight = kHeaderHeight + WinOpen::kItemsPerPage * kRowPitch + kFooterHeight;
// The 150 × 75 thumbnail is shown at twice its size: at its own size it would be a centimetre
// wide on a phone.
constexpr float kThumbWidth = 300, kThumbHeight = 150;
// Equal to the space above and below the thumbnail, (180 - 150) / 2.
constexpr float kThumbInset = 15;
constexpr float kLabelFontSize = 44;
constexpr float kPagerPitch = 220;  // from the pager's centre to each page button

constexpr engine::Color kItemColor{0.94f, 0.945f, 0.95f, 1};
constexpr engine::Color kThumbFrame{0.86f, 0.87f, 0.88f, 1};

// "<" (dir < 0) or ">" drawn as a line in the image's colour.
engine::Image::Painter Chevron(int dir) {
  // In a 100 by 100 box h is 22: the tip lies 11 from the centre towards dir, the open ends 11 on
  // the other side and 22 above and below, and the line is about 6 wide.
  return [dir](cairo_t* cr, const engine::Box& r, const engine::Color& c) {
    if (r.empty() || c.a <= 0) return;
    double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    double h = std::min(r.x1 - r.x0, r.y1 - r.y0) * 0.22;
    double tip = cx + dir * h * 0.5, back = cx - dir * h * 0.5;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, std::max(1.0, h * 0.28));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, back, cy + h);
    cairo_line_to(cr, tip, cy);
    cairo_line_to(cr, back, cy - h);
    cairo_stroke(cr);
  };
}

// Drops the first `n` characters (code points) of a UTF-8 text.
std::string DropCharacters(const std::string& s, size_t n) {
  // Steps over a first byte and then over its continuation bytes (binary 10xxxxxx), so a character
  // is never cut in half. "File202473957" without 4 characters is "202473957"; a text shorter than
  // n gives an empty one.
  size_t i = 0;
  while (n > 0 && i < s.size()) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return s.substr(i);
}

// The item template "Image_bg": a rounded row with the thumbnail "Image_pic" and the label.
SceneObject* MakeItem(engine::Scene& scene, SceneObject* parent) {
  if (!parent) return nullptr;
  UiScale s = UiScale::For(scene);
  SceneObject* item = MakeUI(scene, "Image_bg(Clone)", parent);
  auto* bg = item->AddComponent<engine::Image>();
  bg->set_color(kItemColor);
  bg->set_cornerRadius(s(28));

  SceneObject* frame = MakeUI(scene, "Image_frame", item);
  frame->GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {s(kThumbInset), 0},
                                                      {s(kThumbWidth), s(kThumbHeight)});
  auto* frameImg = frame->AddComponent<engine::Image>();
  frameImg->set_color(kThumbFrame);
  // Presses are meant for the row behind it, which carries the button behaviour.
  frameImg->raycastTarget = false;

  SceneObject* pic = MakeUI(scene, "Image_pic", item);
  pic->GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {s(kThumbInset), 0},
                                                    {s(kThumbWidth), s(kThumbHeight)});
  pic->AddComponent<engine::RawImage>();

  engine::Text* label =
      MakeLabel(item, "Text", "", kLabelFontSize, style::kInk, engine::TextAnchor::MiddleLeft, s);
  // 15 + 300 + 36 = 351: the label starts 36 after the thumbnail.
  float left = kThumbInset + kThumbWidth + 36;
  label->rectTransform()->Stretch({0, 0}, {1, 1}, {s(left), 0}, {-s(24), 0});

  auto* st = item->AddComponent<SetText>();
  // AddItem writes the label through this pointer.
  st->imgname = label;
  auto* press = item->AddComponent<OnButtonPressed>();
  press->background = bg;
  return item;
}

}  // namespace

// ----- OnButtonPressed -----------------------------------------------------------------------

float OnButtonPressed::PositionY() const {
  // Measured on the screen, so it also moves when a parent of the item moves; OnClick compares it
  // with the value from the press.
  auto* rt = gameObject().GetComponent<engine::RectTransform>();
  return rt ? float(rt->ScreenBox().y0) : gameObject().position().y;
}

// GetSharedMsgBox also updates the msg_box field. Callers must expect null: there may be no
// canvas, no template or no MsgBox on the object.
MsgBox* OnButtonPressed::Box() {
  SceneObject* o = GetSharedMsgBox(scene(), msg_box);
  return o ? o->GetComponent<MsgBox>() : nullptr;
}

// Starts the hold and notes where the item stood. Update measures the time from here, and OnClick
// compares the position.
void OnButtonPressed::OnPointerDown(engine::PointerEventData&) {
  isDown = true;
  lastIsDownTime = engine().clock().time();
  lastPositionY = PositionY();
}

void OnButtonPressed::OnPointerUp(engine::PointerEventData&) {
  isDown = false;
}

// Sliding off the item ends the hold, so no delete question comes up for an item the finger has
// left.
void OnButtonPressed::OnPointerExit(engine::PointerEventData&) {
  isDown = false;
}

// Turns a press held longer than `delay` into the delete question. isDown stays set, so a finger
// that remains down brings the question again after each further `delay`.
void OnButtonPressed::Update() {
  if (!isDown) return;
  double now = engine().clock().time();
  if (!(now - lastIsDownTime > delay)) return;
  // Tells OnClick that this press was a hold, so that its release does not replace the delete
  // question with the open question in the same shared box.
  isShowDel = true;
  // The clock restarts even when no box can be had, so a missing template is not retried
  // (and reported) every frame.
  lastIsDownTime = now;
  MsgBox* box = Box();
  auto* st = gameObject().GetComponent<SetText>();
  if (!box || !st) return;
  // Type 0 asks for deletion. The version fields are left as they were, since DeleteSaveFile does
  // not take them.
  box->type = 0;
  box->filename = st->filename;
  // A reference rather than a pointer: the item may be destroyed before the question is answered.
  box->sender = gameObject().ref();
  box->gameObject().SetActive(true);
  box->gameObject().SetAsLastSibling();
  box->MsgText(Localized(engine(), "isDeleteTheFile", "Delete this project?"));
}

void OnButtonPressed::LateUpdate() {
  // Recolours only when the pressed state changes, not in every frame.
  if (!background || isDown == shown_pressed_) return;
  shown_pressed_ = isDown;
  background->set_color(isDown ? engine::Color{0.86f, 0.87f, 0.89f, 1} : kItemColor);
}

// A short tap asks whether to open the project. It counts only if no hold came before it and the
// item's screen position has not grown by kScrolledUpPixels or more since the press, which would
// mean that the list was scrolled.
void OnButtonPressed::OnClick() {
  if (!isShowDel && PositionY() - lastPositionY < kScrolledUpPixels) {
    MsgBox* box = Box();
    auto* st = gameObject().GetComponent<SetText>();
    if (box && st) {
      box->filename = st->filename;
      box->sender = gameObject().ref();
      box->type = 1;
      // The versions travel with the question, because LoadSaveFile needs them when OK is pressed.
      box->mainVersion = st->mainVersion;
      box->subVersion = st->subVersion;
      box->releaseNum = st->releaseNum;
      box->gameObject().SetActive(true);
      box->gameObject().SetAsLastSibling();
      box->MsgText(Localized(engine(), "isOpenTheFile", "Open this project?"));
    }
  }
  // Cleared whether or not a question was asked: the click that ends a hold is swallowed once, and
  // the next tap works again.
  isShowDel = false;
  isDown = false;
}

// ----- WinOpen -------------------------------------------------------------------------------

void WinOpen::Awake() {
  RegisterOperation("ClearItem", [this] { ClearItem(); });
  RegisterOperation("OnBtnClose", [this] { OnBtnClose(); });
  RegisterOperation("OnBtnPageUpClick", [this] { OnBtnPageUpClick(); });
  RegisterOperation("OnBtnPageDownClick", [this] { OnBtnPageDownClick(); });
}

void WinOpen::ClearItem() {
  // Looked up again by path, so the object names given in BuildOpenWindow must match this one.
  content = gameObject().Find("Img_bg/ScrollView/Viewport/Content");
  page = 0;
  if (!content) return;
  // A copy: destroying detaches each child from the list being walked.
  std::vector<SceneObject*> children = content->children();
  for (SceneObject* c : children) scene().Destroy(c);
  Layout();
}

// Makes one list item from a project row and returns it, or null without the list or the template.
// The item keeps the file name and versions that the tap and hold questions later pass on.
SceneObject* WinOpen::AddItem(ProjectRow row) {
  if (!content) content = gameObject().Find("Img_bg/ScrollView/Viewport/Content");
  if (!content) return nullptr;
  // Refers into row; moving row.picture out below leaves the entry intact.
  const FileInfo& fileInfo = row.entry;
  SceneObject* item = scene().Instantiate("Image_bg", content);
  if (!item) return nullptr;
  // A name of its own, so that scripts can tap one project ("tap Item_File202473957").
  item->set_name("Item_" + fileInfo.fileName);
  auto* st = item->GetComponent<SetText>();
  SceneObject* pic = item->Find("Image_pic");
  auto* image = pic ? pic->GetComponent<engine::RawImage>() : nullptr;

  // True when the row has some picture. A GIF is tried even after the thumbnail has loaded, and if
  // it fails the result of the thumbnail still stands.
  bool shown = LoadByIO(image, std::move(row.picture));
  // An exported project plays its GIF in the row instead.
  if (!row.gif.empty()) shown = ShowExportedGif(image, row.gif) || shown;
  if (st) {
    // A project the user named shows its name; the others their folder's time stamp.
    if (!row.name.empty()) {
      // Only the label takes the user's name. The filename stays that of the project's folder,
      // since opening and deleting go by it.
      if (st->imgname) st->imgname->set_text(row.name);
      st->filename = fileInfo.fileName;
    } else if (shown) {
      // "File" names: the label shows the date and time digits.
      if (st->imgname) st->imgname->set_text(DropCharacters(fileInfo.fileName, 4));
      st->filename = fileInfo.fileName;
    } else {
      // With neither a name nor a picture the file name is passed on whole, without dropping
      // "File".
      st->Text(fileInfo.fileName);
    }
    st->mainVersion = fileInfo.mainVersion;
    st->subVersion = fileInfo.subVersion;
    st->releaseNum = fileInfo.releaseNum;
  }
  // Places the new item at once, or hides it when it falls on another page, and updates the pager.
  Layout();
  return item;
}

bool WinOpen::LoadByIO(engine::RawImage* image, std::optional<engine::DecodedPicture> picture) {
  // Returns false and leaves the image as it was when there is nothing to show: no image, no
  // decoded picture or one without an area.
  if (!image || !picture || picture->width <= 0 || picture->height <= 0) return false;
  auto tex = std::make_shared<engine::Texture>(picture->width, picture->height);
  tex->SetPixels(picture->pixels);
  tex->filterMode = engine::FilterMode::Bilinear;  // shown larger than its own size
  tex->Apply();
  image->set_texture(std::move(tex));
  return true;
}

void WinOpen::OnBtnClose() {
  gameObject().SetActive(false);
}

int WinOpen::PageCount() const {
  size_t n = content ? content->children().size() : 0;
  // Rounds up: 5 items need (5 + 4) / 5 = 1 page and 6 need 2. An empty list still counts as one
  // page, so the clamp in Layout has a valid range. Hidden items count too.
  return std::max(1, int((n + kItemsPerPage - 1) / kItemsPerPage));
}

void WinOpen::OnBtnPageUpClick() {
  if (page > 0) --page;
  Layout();
}

void WinOpen::OnBtnPageDownClick() {
  // Pages count from 0, so with 3 pages the last one is 2 and a further press changes nothing.
  if (page + 1 < PageCount()) ++page;
  Layout();
}

std::vector<SceneObject*> WinOpen::Items() const {
  // A copy, so the caller may destroy items while walking it.
  return content ? content->children() : std::vector<SceneObject*>{};
}

void WinOpen::LateUpdate() {
  // A deleted item leaves a gap: close it (and leave a page that emptied).
  if (!content) return;
  const auto& children = content->children();
  // Compares the page and the items with what Layout last recorded, so an unchanged list is not
  // laid out again.
  bool same = laid_out_page_ == page && laid_out_.size() == children.size();
  // By serial and not by address, since a new item could get the address of a destroyed one.
  for (size_t i = 0; same && i < children.size(); ++i) same = laid_out_[i] == children[i]->serial();
  if (!same) Layout();
}

// Shows the items of the current page, hides the others and brings the pager in line. It can be
// called at any time: it works from the list's children and `page` alone and changes only what
// differs.
void WinOpen::Layout() {
  if (!content) return;
  UiScale s = UiScale::For(scene());
  const auto& items = content->children();
  // The page may have gone with its last item: when 11 items become 10, page 2 no longer exists
  // and page 1 is shown.
  page = std::clamp(page, 0, PageCount() - 1);
  laid_out_.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    SceneObject* item = items[i];
    laid_out_.push_back(item->serial());
    // Item 7 is on page 7 / 5 = 1, in row 7 % 5 = 2.
    bool onPage = int(i) / kItemsPerPage == page;
    if (item->activeSelf() != onPage) item->SetActive(onPage);
    if (!onPage) continue;
    auto* rt = item->GetComponent<engine::RectTransform>();
    int row = int(i) % kItemsPerPage;
    // Downwards is negative. Row 2 starts at 2 * 200 + 10 = 410 below the top, before scaling.
    Vec2 pos{0, -s(row * kRowPitch + (kRowPitch - kRowHeight) / 2)};
    // An item that has been placed has its left anchor at 0. The test on it catches a new item
    // whose position happens to match already but whose anchors are not yet spread.
    if (rt->anchoredPosition().x != pos.x || rt->anchoredPosition().y != pos.y ||
        rt->anchorMin().x != 0) {
      // Place sets one anchor point, so the anchors are spread to the full width after it. The
      // negative width then leaves 30 free on each side.
      rt->Place({0.5f, 1}, {0.5f, 1}, pos, {-2 * s(kListInset), s(kRowHeight)});
      rt->set_anchorMin({0, 1});
      rt->set_anchorMax({1, 1});
    }
  }
  // Recorded after the clamp; otherwise LateUpdate would see a difference and lay out again.
  laid_out_page_ = page;
  int pages = PageCount();
  if (pager && pager->activeSelf() != (pages > 1)) pager->SetActive(pages > 1);
  if (pageUp) pageUp->set_interactable(page > 0);
  if (pageDown) pageDown->set_interactable(page + 1 < pages);
  if (pageLabel) {
    // Shown counting from 1: page 1 of 3 reads "2 / 3".
    std::string t = std::to_string(page + 1) + " / " + std::to_string(pages);
    if (pageLabel->text() != t) pageLabel->set_text(t);
  }
}

// ----- building ------------------------------------------------------------------------------

SceneObject* BuildOpenWindow(engine::Engine& e, SceneObject* parent, Painter& painter,
                             UIManager& ui) {
  engine::Scene& scene = e.scene();
  RegisterIcons(e.resources());
  // Registered once, also when the window is built again in the same scene.
  if (!scene.HasTemplate("Image_bg")) scene.RegisterTemplate("Image_bg", MakeItem);
  const UiScale s = UiScale::ForWidth(e.screenWidth());

  Dialog d = MakeDialog(parent, "Win_Open", {kCardWidth, kCardHeight}, s);
  SceneObject* win = d.root;
  // ClearItem and AddItem find the list by the path "Img_bg/ScrollView/Viewport/Content", so this
  // name and those of the three objects below belong together.
  d.card->set_name("Img_bg");
  auto* winOpen = win->AddComponent<WinOpen>();

  engine::Text* title =
      MakeLabel(d.card, "Title", Localized(e, "titleOpen", "Open a project"), style::kTitleFontSize,
                style::kInk, engine::TextAnchor::MiddleLeft, s);
  title->rectTransform()->Place({0, 1}, {0, 1}, {s(48), 0}, {s(700), s(kHeaderHeight)});
  IconButton close = MakeIconButton(d.card, "Btn_Close", "Img/UI/close", {1, 1},
                                    {-style::kButtonSize / 2 - 8, -kHeaderHeight / 2}, s);
  OnClick(close.button, win, [winOpen] { winOpen->OnBtnClose(); });

  // The list area between the title line and the pager.
  SceneObject* scroll = MakeUI(scene, "ScrollView", d.card);
  // What is left between footer and header is 1300 - 170 - 130 = 1000, exactly five rows of 200.
  scroll->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1}, {0, s(kFooterHeight)},
                                                         {0, -s(kHeaderHeight)});
  SceneObject* viewport = MakeUI(scene, "Viewport", scroll);
  viewport->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  SceneObject* content = MakeUI(scene, "Content", viewport);
  content->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  winOpen->content = content;

  SceneObject* pager = MakeUI(scene, "Pager", d.card);
  pager->GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0, s(20)},
                                                      {s(kCardWidth - 60), s(kFooterHeight - 40)});
  // No picture name: the arrow is drawn by the painter set on the icon.
  IconButton up = MakeIconButton(pager, "Btn_PageUp", "", {0.5f, 0.5f}, {-kPagerPitch, 0}, s);
  up.icon->set_painter(Chevron(-1));
  OnClick(up.button, win, [winOpen] { winOpen->OnBtnPageUpClick(); });
  IconButton down = MakeIconButton(pager, "Btn_PageDown", "", {0.5f, 0.5f}, {kPagerPitch, 0}, s);
  down.icon->set_painter(Chevron(1));
  OnClick(down.button, win, [winOpen] { winOpen->OnBtnPageDownClick(); });
  engine::Text* pageLabel = MakeLabel(pager, "Text_OpenPage", "1 / 1", kLabelFontSize,
                                      style::kInkMuted, engine::TextAnchor::MiddleCenter, s);
  // As wide as the gap between the two buttons: their centres are 2 * 220 apart, less half a
  // button on each side.
  pageLabel->rectTransform()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                    {s(2 * kPagerPitch - style::kButtonSize), s(100)});
  winOpen->pager = pager;
  winOpen->pageUp = up.button;
  winOpen->pageDown = down.button;
  winOpen->pageLabel = pageLabel;
  // Layout shows it as soon as there is more than one page.
  pager->SetActive(false);

  win->SetActive(false);
  ui.Win_open = win;

  // The inner callback keeps a reference to the painter and its own copy of `sender`, so it can
  // still run after this hook has returned; the painter must live until then.
  ui.msgBoxHooks.DeleteSaveFile = [](Painter& p, const std::string& filename,
                                     engine::ObjectRef sender) {
    // The item goes with the project, once it is gone. While nothing was deleted it must stay,
    // or the list would show a deletion that did not happen, ready for another press.
    auto answered = [&p, sender](bool deleted) {
      // The item may have gone in the meantime, for example when ClearItem emptied the list; then
      // nothing is left to do.
      SceneObject* item = sender.get();
      if (!item) return;
      // Cleared also when nothing was deleted, so that the item that stays answers the next tap.
      if (auto* press = item->GetComponent<OnButtonPressed>()) press->isShowDel = false;
      if (deleted) p.scene().Destroy(item);
    };
    // A false result means that the deletion was not taken on, so the answer is given here;
    // otherwise it comes through `answered`.
    if (!p.DeleteSaveFile(filename, answered)) answered(false);
  };
  // The question box can take the release that ends a hold, and then no OnClick clears the flag.
  // Left set, it would swallow the next tap on the item.
  ui.msgBoxHooks.ClearSenderPressed = [](SceneObject& sender) {
    if (auto* press = sender.GetComponent<OnButtonPressed>()) press->isShowDel = false;
  };
  return win;
}

}  // namespace pomelu
