// The open window "Win_Open": a centred dialog listing the saved projects, one item per entry of
// the list file with its thumbnail and name. A tap on an item asks whether to open the project, a
// press held longer than half a second asks whether to delete it; both questions go through the
// shared confirmation box (MsgBox types 1 and 0). When there are more items than fit, the list is
// paged: the buttons "Btn_PageUp" and "Btn_PageDown" under the list turn its pages.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/widgets.h"
#include "format/save_file_list.h"
#include "model/notices.h"

namespace pomelu {

class MsgBox;
class Painter;
class UIManager;

// The press behaviour of one project-list item: tap to open, hold to delete.
class OnButtonPressed : public engine::Behaviour,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerExitHandler,
                        public engine::IPointerClickHandler {
 public:
  static constexpr float kHoldSeconds = 0.5f;
  // A tap asks to open only if the item has not moved up by this much (screen pixels) since the
  // press: the list was not scrolled upward under the finger.
  static constexpr float kScrolledUpPixels = 0.1f;

  float delay = kHoldSeconds;  // seconds a press must be held before the delete question
  bool isDown = false;
  double lastIsDownTime = 0;               // engine time of the press or of the last question
  engine::SceneObject* msg_box = nullptr;  // the shared confirmation box, once found
  float lastPositionY = 0;                 // the item's vertical screen position at the press
  bool isShowDel = false;                  // a delete question was asked for this press
  engine::Image* background = nullptr;     // shows the pressed look

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override { OnClick(); }
  // Held longer than `delay` (strictly): asks the delete question, and again every `delay`
  // seconds while the finger stays down.
  void Update() override;
  void LateUpdate() override;
  // The item was clicked: asks the open question unless this press already asked to delete or
  // the list moved up under it. Clears the press in every case.
  void OnClick();

 private:
  float PositionY() const;
  MsgBox* Box();
  bool shown_pressed_ = false;
};

class WinOpen : public engine::Behaviour {
 public:
  static constexpr int kItemsPerPage = 5;

  engine::SceneObject* content = nullptr;  // "Img_bg/ScrollView/Viewport/Content": the items
  int page = 0;                            // the page of the list on show, from 0
  // The pager under the list; shown only when there is more than one page.
  engine::SceneObject* pager = nullptr;
  engine::Button* pageUp = nullptr;
  engine::Button* pageDown = nullptr;
  engine::Text* pageLabel = nullptr;

  void Awake() override;
  // Finds the content object and destroys every item in it; back to the first page.
  void ClearItem();
  // A new item "Item_" + fileName for `row` at the end of the list, from what was read of its
  // folder beside the frames (the item itself touches no file): without a thumbnail the item
  // shows no picture and is labelled with the whole folder name; with an exported GIF it plays
  // that instead.
  engine::SceneObject* AddItem(ProjectRow row);
  // Shows the thumbnail `picture` (decoded from its PNG off the main thread) in `image` at its
  // own size. False (and the image unchanged) without a picture.
  static bool LoadByIO(engine::RawImage* image, std::optional<engine::DecodedPicture> picture);
  void OnBtnClose();
  void OnBtnPageUpClick();
  void OnBtnPageDownClick();
  int PageCount() const;
  // The items in list order.
  std::vector<engine::SceneObject*> Items() const;
  // Lays the items out again when an item came or went or the page changed.
  void LateUpdate() override;

 private:
  void Layout();
  std::vector<uint64_t> laid_out_;
  int laid_out_page_ = -1;
};

// Builds the hidden window "Win_Open" under `parent` (a centred dialog over a dimmed screen with
// a title, the close button "Btn_Close", the list and its pager), registers the item template
// "Image_bg", sets ui.Win_open and fills the delete hooks of `ui`'s confirmation box. The
// caller registers the returned window in the UIManager's windows. The question-box templates
// must be registered (RegisterMsgBoxTemplates).
engine::SceneObject* BuildOpenWindow(engine::Engine& engine, engine::SceneObject* parent,
                                     Painter& painter, UIManager& ui);

}  // namespace pomelu
