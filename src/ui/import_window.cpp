// The Import window. Main thread only.
//
// At the 1080-pixel reference width:
//
//   +------------------------------------------+
//   | Import                               [x] |
//   |  walk.gif                         Pages  |
//   |  cat.png                        Picture  |
//   |  …                                       |
//   |            [<]   1 / 2   [>]             |
//   +------------------------------------------+
#include "ui/import_window.h"

#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/localization.h"
#include "ui/icons.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// Slots count from zero; BuildImportButton places the button at the middle of this one.
constexpr int kSlotImport = 5;  // in the "More" panel, after export
// Six rows fill the card exactly between header and footer: 6 * 130 + 5 * 16 = 860 = 1180 - 150 -
// 170. Changing the row count, a row size or the card height means adjusting the others, or rows
// run into the pager.
constexpr int kRows = 6;
constexpr float kCardWidth = 960, kCardHeight = 1180;
constexpr float kHeaderHeight = 150, kFooterHeight = 170;
constexpr float kRowHeight = 130, kRowGap = 16, kRowInset = 36;
constexpr float kNameFontSize = 40;
constexpr engine::Color kRowColor{0.16f, 0.17f, 0.19f, 0.05f};

// A tray with an arrow coming down into it.
void ImportGlyph(cairo_t* cr, const engine::Color&) {
  cairo_move_to(cr, 3.5, 14);
  cairo_line_to(cr, 3.5, 20.5);
  cairo_line_to(cr, 20.5, 20.5);
  cairo_line_to(cr, 20.5, 14);
  cairo_stroke(cr);
  cairo_move_to(cr, 12, 3);
  cairo_line_to(cr, 12, 15);
  cairo_stroke(cr);
  cairo_move_to(cr, 7.5, 10.5);
  cairo_line_to(cr, 12, 15);
  cairo_line_to(cr, 16.5, 10.5);
  cairo_stroke(cr);
}

// Fills the rows from the editor's list whenever a new listing is taken in or the page turns.
class ImportWindowLook : public engine::Behaviour {
 public:
  // BuildImportWindow must fill this and the widget pointers below before the first LateUpdate,
  // which uses them without null checks.
  const Painter* painter = nullptr;
  // Parallel to names and kinds: index i is the same row in all three, and LateUpdate expects
  // kRows of each.
  std::vector<SceneObject*> rows;
  std::vector<engine::Text*> names, kinds;
  engine::Text* empty = nullptr;
  SceneObject* pager = nullptr;
  engine::Text* pageLabel = nullptr;
  engine::Button* pageUp = nullptr;
  engine::Button* pageDown = nullptr;
  std::string pictureText, pagesText, soundText, emptyText, failedText;
  // Already scaled by UiScale, because they are compared with measured text widths.
  float nameWidth = 0, emptyWidth = 0, emptyFontSize = 0;
  int page = 0;

  int Pages() const {
    const size_t n = painter->importList().entries.size();
    // Rounds up, so 8 entries make (8 + 5) / 6 = 2 pages. An empty list still counts as one page,
    // which keeps the clamps to Pages() - 1 from going below zero.
    return std::max(1, int((n + kRows - 1) / kRows));
  }
  void Turn(int by) {
    page = std::clamp(page + by, 0, Pages() - 1);
    // Forgetting the shown version makes the next LateUpdate refill the rows, though the list
    // itself has not changed.
    shownVersion_ = ~uint64_t{0};
  }
  void OnEnable() override {
    // Showing the window starts again at the first page. Neither the painter nor a widget is
    // touched here, so this may run before the builder has set them.
    page = 0;
    shownVersion_ = ~uint64_t{0};
  }
  void LateUpdate() override {
    const ImportList& list = painter->importList();
    // A listing in progress has a version value of its own, next to the "nothing shown" one. The
    // rows are thus hidden once when it starts and filled once when it ends, instead of on each
    // frame.
    const uint64_t version = list.listing ? ~uint64_t{0} - 1 : list.version;
    if (version == shownVersion_) return;
    shownVersion_ = version;
    // A new listing may be shorter than the one the page was chosen in.
    page = std::clamp(page, 0, Pages() - 1);
    const size_t first = size_t(page) * kRows;
    for (int i = 0; i < kRows; ++i) {
      const size_t at = first + size_t(i);
      // Rows past the end of the last page stay hidden: with 8 entries, page 1 begins at entry 6
      // and shows two rows.
      const bool shown = !list.listing && at < list.entries.size();
      if (rows[size_t(i)]->activeSelf() != shown) rows[size_t(i)]->SetActive(shown);
      if (!shown) continue;
      const importing::ImportEntry& e = list.entries[at];
      names[size_t(i)]->set_text(Shortened(e.name));
      kinds[size_t(i)]->set_text(e.kind == importing::ImportKind::kPicture ? pictureText
                                 : e.kind == importing::ImportKind::kPages ? pagesText
                                                                           : soundText);
    }
    // Only a finished listing counts as empty, so the hint does not flash up while the folder is
    // still being read.
    const bool nothing = !list.listing && list.entries.empty();
    if (nothing) {
      // A translation without {path} is shown as it stands, with no folder named.
      std::string text = list.failed ? failedText : emptyText;
      // The path on a line of its own, so that it reads whole where it fits.
      if (auto at = text.find("{path}"); at != std::string::npos) {
        std::string path(1, '\n');
        path += list.folder.string();
        // 6 is the length of "{path}".
        text.replace(at, 6, path);
      }
      empty->set_text(WrapText(text, emptyFontSize, emptyWidth));
    }
    if (empty->gameObject().activeSelf() != nothing) empty->gameObject().SetActive(nothing);
    const bool paged = Pages() > 1;
    if (pager->activeSelf() != paged) pager->SetActive(paged);
    pageLabel->set_text(std::to_string(page + 1) + " / " + std::to_string(Pages()));
    pageUp->set_interactable(page > 0);
    pageDown->set_interactable(page + 1 < Pages());
  }

 private:
  // A name that does not fit its place loses characters from its middle, keeping its end (the
  // kind of file) in sight.
  std::string Shortened(const std::string& name) const {
    // Measured at the labels' own scaled font size, the unit nameWidth is in.
    if (MeasureTextWidth(name, nameFontSize_()) <= nameWidth) return name;
    // Where each character starts: whole UTF-8 characters, so that a Chinese name is never cut
    // inside one.
    std::vector<size_t> starts;
    // The lead byte gives the character's length. A malformed name can make the step overshoot,
    // but only positions inside the string are recorded, so the substr calls below stay in range.
    for (size_t i = 0; i < name.size();) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      starts.push_back(i);
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    // Drops one character more each round until the name fits. With 7 kept of "holiday.png", head
    // is 3 and tail 4, giving "hol….png"; an odd count favours the tail.
    for (size_t keep = starts.size(); keep > 2; --keep) {
      const size_t head = keep / 2, tail = keep - head;
      const std::string s =
          name.substr(0, starts[head]) + "…" + name.substr(starts[starts.size() - tail]);
      if (MeasureTextWidth(s, nameFontSize_()) <= nameWidth) return s;
    }
    // Reached when not even one character before and two after the ellipsis fit.
    return "…";
  }
  // All name labels are built with one size, so the first speaks for them.
  float nameFontSize_() const { return names.empty() ? 0 : names[0]->fontSize(); }
  uint64_t shownVersion_ = ~uint64_t{0};
};

}  // namespace

SceneObject* BuildImportWindow(const InterfaceBuild& b) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;
  Painter* p = &b.painter;
  UIManager* ui = b.ui;
  Dialog d = MakeDialog(b.canvas, "Win_Import", {kCardWidth, kCardHeight}, s);
  auto* look = d.root->AddComponent<ImportWindowLook>();
  look->painter = p;
  look->pictureText = Localized(b.engine, "importKindPicture", "Picture");
  look->pagesText = Localized(b.engine, "importKindPages", "Pages");
  look->soundText = Localized(b.engine, "importKindSound", "Sound");
  look->emptyText = Localized(b.engine, "importFolderEmpty",
                              "Put pictures, GIFs, clips, folders of numbered PNGs or sounds in "
                              "this folder to import them:{path}");
  look->failedText =
      Localized(b.engine, "importFolderFailed", "The import folder cannot be read:{path}");

  engine::Text* title =
      MakeLabel(d.card, "Text_ImportTitle", Localized(b.engine, "titleImport", "Import"),
                style::kTitleFontSize, style::kInk, engine::TextAnchor::MiddleLeft, s);
  title->rectTransform()->Place({0, 1}, {0, 1}, {s(48), 0}, {s(700), s(kHeaderHeight)});
  IconButton close = MakeIconButton(d.card, "Btn_Close_Import", "Img/UI/close", {1, 1},
                                    {-style::kButtonSize / 2 - 8, -kHeaderHeight / 2}, s);
  OnClick(close.button, b.managerObj, [ui] { ui->HideWindow("Win_Import"); });

  const float rowWidth = kCardWidth - 2 * kRowInset;
  for (int i = 0; i < kRows; ++i) {
    SceneObject* row = MakeUI(scene, "ImportItem_" + std::to_string(i), d.card);
    row->GetComponent<engine::RectTransform>()->Place(
        {0.5f, 1}, {0.5f, 1}, {0, -s(kHeaderHeight + i * (kRowHeight + kRowGap))},
        {s(rowWidth), s(kRowHeight)});
    auto* bg = row->AddComponent<engine::Image>();
    bg->set_color(kRowColor);
    bg->set_cornerRadius(s(28));
    auto* button = row->AddComponent<engine::Button>();
    button->set_targetGraphic(bg);
    OnClick(button, b.managerObj, [p, ui, look, i] {
      // The page is read at the time of the tap, not when the row is built: row 0 on page 1 is
      // entry 6.
      const int index = look->page * kRows + i;
      // Hidden first, so that the window is out of the way when importing pages asks its question.
      ui->HideWindow("Win_Import");
      p->ImportListed(index);
    });
    engine::Text* name = MakeLabel(row, "Text_Name", "", kNameFontSize, style::kInk,
                                   engine::TextAnchor::MiddleLeft, s);
    // The 260 on the right leaves room for the kind label: 220 wide, 32 from the edge, with 8
    // between them.
    name->rectTransform()->Stretch({0, 0}, {1, 1}, {s(32), 0}, {-s(260), 0});
    // Lets the press through to the row's button.
    name->raycastTarget = false;
    engine::Text* kind = MakeLabel(row, "Text_Kind", "", kNameFontSize, style::kInkMuted,
                                   engine::TextAnchor::MiddleRight, s);
    kind->rectTransform()->Place({1, 0.5f}, {1, 0.5f}, {-s(32), 0}, {s(220), s(kRowHeight)});
    kind->raycastTarget = false;
    row->SetActive(false);
    look->rows.push_back(row);
    look->names.push_back(name);
    look->kinds.push_back(kind);
  }
  // Must match the name label's insets above: 888 - 32 - 260 = 596 reference pixels.
  look->nameWidth = s(rowWidth - 32 - 260);

  look->emptyFontSize = s(style::kBodyFontSize);
  // The same 48 margins as the label's Stretch below; the text is wrapped to this width before it
  // is set.
  look->emptyWidth = s(kCardWidth - 2 * 48);
  look->empty = MakeLabel(d.card, "Text_ImportEmpty", "", style::kBodyFontSize, style::kInk,
                          engine::TextAnchor::UpperLeft, s);
  look->empty->rectTransform()->Stretch({0, 0}, {1, 1}, {s(48), s(kFooterHeight)},
                                        {-s(48), -s(kHeaderHeight)});
  look->empty->gameObject().SetActive(false);

  SceneObject* pager = MakeUI(scene, "Pager", d.card);
  // 130 high in the 170 footer, leaving 20 above and below.
  pager->GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0, s(20)},
                                                      {s(kCardWidth - 60), s(kFooterHeight - 40)});
  IconButton up =
      MakeIconButton(pager, "Btn_PageUp", "Img/UI/previous", {0.5f, 0.5f}, {-220, 0}, s);
  OnClick(up.button, b.managerObj, [look] { look->Turn(-1); });
  IconButton down = MakeIconButton(pager, "Btn_PageDown", "Img/UI/next", {0.5f, 0.5f}, {220, 0}, s);
  OnClick(down.button, b.managerObj, [look] { look->Turn(1); });
  look->pageLabel = MakeLabel(pager, "Text_ImportPage", "1 / 1", kNameFontSize, style::kInkMuted,
                              engine::TextAnchor::MiddleCenter, s);
  look->pageLabel->rectTransform()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {s(300), s(100)});
  look->pager = pager;
  look->pageUp = up.button;
  look->pageDown = down.button;
  // LateUpdate shows the pager once there is more than one page.
  pager->SetActive(false);
  d.root->SetActive(false);
  return d.root;
}

IconButton BuildImportButton(const InterfaceBuild& b, SceneObject* morePanel) {
  // RegisterIcons does not include this picture, so it is registered here, before the button that
  // names its path.
  b.engine.resources().RegisterPicture("Img/UI/import", IconOnGrid(ImportGlyph));
  IconButton btn = MakeIconButton(morePanel, "Btn_Import", "Img/UI/import",
                                  {(kSlotImport + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, b.s);
  Painter* p = &b.painter;
  // Captures copies of what it needs, since b is only a reference for the time of building.
  OnClick(btn.button, b.managerObj, [p, ui = b.ui, closeMore = b.CloseMore()] {
    closeMore();
    // Asks for the listing before the window is shown; the rows follow later through the list's
    // version.
    p->OnBtnImportClick();
    ui->ShowWindow("Win_Import");
  });
  return btn;
}

}  // namespace pomelu
