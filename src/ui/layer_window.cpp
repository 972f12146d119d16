// The layers window and its rows. Main thread only.
#include "ui/layer_window.h"

#include <string>

#include "layers/layer_item.h"
#include "model/localization.h"

namespace pomelu {

using engine::SceneObject;

namespace {

// Ids run from 0 to kLayerCount - 1. The titles below know two keys, layer1 for id 0 and layer2
// for any other id, so a higher count needs more titles too.
constexpr int kLayerCount = 2;
constexpr float kRowHeight = 140, kRowGap = 10, kRowInset = 24;
constexpr float kBodyWidth = 300;

// The struck-out eye shows while the open eye (the row's image_Eye) is hidden.
class EyeOffLook : public engine::Behaviour {
 public:
  SceneObject* eye = nullptr;
  SceneObject* off = nullptr;
  void LateUpdate() override {
    // Equal states mean the two eyes are out of step, so SetActive is called only when something
    // has changed. With either pointer null nothing is touched.
    if (eye && off && off->activeSelf() == eye->activeSelf()) off->SetActive(!eye->activeSelf());
  }
};

}  // namespace

SceneObject* BuildLayerWindow(const InterfaceBuild& b) {
  const UiScale s = b.s;
  engine::Scene& scene = b.engine.scene();
  // One gap above each row and one below the last: 2 × (140 + 10) + 10 = 310. It is passed on
  // unscaled, together with s.
  const float contentHeight = kLayerCount * (kRowHeight + kRowGap) + kRowGap;
  Sheet win = MakeBottomSheet(b.container, "Win_Layer",
                              Localized(b.engine, "titleLayers", "Layers"), contentHeight,
                              kSheetBottom, s);
  win.close.object->set_name("Btn_Close");
  auto* manager = win.window->AddComponent<layers::LayerManager>();
  // Connected before the loop, because each row copies manager->ctx as it stands when the row is
  // built.
  b.painter.Connect(*manager);
  // Counting down puts the higher layer on top: id 1 gets place 0 at y = -10, id 0 gets place 1 at
  // y = -160 (before scaling).
  for (int id = kLayerCount - 1; id >= 0; --id) {
    const int place = kLayerCount - 1 - id;  // from the top
    SceneObject* row = MakeUI(scene, "LayerItem_" + std::to_string(id), win.content);
    row->GetComponent<engine::RectTransform>()->Place(
        {0.5f, 1}, {0.5f, 1}, {0, -s(kRowGap + place * (kRowHeight + kRowGap))},
        {-2 * s(kRowInset), s(kRowHeight)});
    auto* rowRt = row->GetComponent<engine::RectTransform>();
    // The anchors now span the parent's width, which turns the negative width given to Place into
    // an inset of kRowInset on each side.
    rowRt->set_anchorMin({0, 1});
    rowRt->set_anchorMax({1, 1});
    auto* backdrop = row->AddComponent<engine::Image>();
    backdrop->set_cornerRadius(s(24));
    backdrop->raycastTarget = false;
    auto* item = row->AddComponent<layers::LayerItem>();
    item->layer_Id = id;
    item->layerManager = manager;
    item->ctx = manager->ctx;
    item->background = backdrop;
    item->selected_color = style::kAccent;
    item->unSelected_color = style::kInk;
    item->selectedBackground = style::kAccentSoft;
    item->unSelectedBackground = {0, 0, 0, 0};

    // The eye: its "Icon" child is image_Eye; the struck-out eye beneath shows when it is hidden.
    IconButton eye = MakeIconButton(row, "Btn_Eye", "Img/UI/eye", {0, 0.5f},
                                    {style::kButtonSize / 2, 0}, s);
    SceneObject* off = MakeUI(scene, "Icon_Off", eye.object);
    off->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
    auto* offImg = off->AddComponent<engine::Image>();
    offImg->SetResource("Img/UI/eye_off");
    offImg->set_color(style::kInkMuted);
    offImg->raycastTarget = false;
    off->SetActive(false);
    // The behaviour sits on the button, not on either eye: those get hidden, and a hidden object
    // receives no frame updates.
    auto* offLook = eye.object->AddComponent<EyeOffLook>();
    offLook->eye = eye.icon ? &eye.icon->gameObject() : nullptr;
    offLook->off = off;
    item->image_Eye = offLook->eye;
    // The row is named as the click's owner. `item` is a component of that same row, so the raw
    // pointer lasts as long as the click can arrive.
    OnClick(eye.button, row, [item] { item->OnBtnEyeClick(); });

    // The name: a text button.
    SceneObject* body = MakeUI(scene, "Btn_Body", row);
    body->GetComponent<engine::RectTransform>()->Place(
        {0, 0.5f}, {0, 0.5f}, {s(style::kButtonSize + 10), 0}, {s(kBodyWidth), s(kRowHeight)});
    auto* bodyHit = body->AddComponent<engine::Image>();
    bodyHit->set_color({0, 0, 0, 0});
    auto* bodyBtn = body->AddComponent<engine::Button>();
    engine::Text* name = MakeLabel(
        body, "Text_Body",
        Localized(b.engine, id == 0 ? "layer1" : "layer2", id == 0 ? "Layer 1" : "Layer 2"),
        style::kBodyFontSize, style::kInk, engine::TextAnchor::MiddleLeft, s);
    name->rectTransform()->Stretch({0, 0}, {1, 1});
    item->text_Body = name;
    OnClick(bodyBtn, row, [item] { item->OnBtnBodyClick(); });

    // The opacity slider fills the rest of the row.
    engine::Slider* slider = MakeSlider(row, "Slider_Transparency", 0, 0, 100, s);
    auto* srt = slider->rectTransform();
    srt->set_anchorMin({0, 0.5f});
    srt->set_anchorMax({1, 0.5f});
    // The slider's rectangle is the row's width less both margins, and its centre moves by half
    // their difference. With margins of 420 and 30 it is 450 narrower than the row and sits 195 to
    // the right.
    const float left = s(style::kButtonSize + 20 + kBodyWidth), right = s(30);
    srt->set_sizeDelta({-(left + right), s(100)});
    srt->set_anchoredPosition({(left - right) / 2, 0});
    // Set before the listener is added, so building the row does not call OnChangeTransparency.
    slider->set_value(1, false);
    item->slider = slider;
    slider->AddListener([item](float) { item->OnChangeTransparency(); });
    // Rows are appended from the top down, so index 0 holds the row of layer 1. Use layer_Id, not
    // the index, to tell which layer a row stands for.
    manager->layerItems.push_back(row);
  }
  return win.window;
}

IconButton BuildLayerButton(const InterfaceBuild& b, SceneObject* topBar) {
  // The second place from the right edge of the top bar, as the bar's layout keeps it.
  constexpr float kTopPitch = 130, kTopFirst = 75;
  IconButton btn = MakeIconButton(topBar, "Btn_Layer", "Img/UI/layers", {1, 1},
                                  {-(kTopFirst + kTopPitch), -style::kTopBarHeight / 2}, b.s);
  Painter* p = &b.painter;
  // The handler outlives this call, so it captures the pointers by value and not `b`.
  OnClick(btn.button, b.managerObj, [p, closeMore = b.CloseMore()] {
    closeMore();
    p->OnBtnLayerClick();
  });
  // Looked up by name at each query, so the button may be built before the window is registered;
  // until then it reads as inactive.
  btn.look->isActive = [w = b.ui] {
    auto it = w->windowsDic.find("Win_Layer");
    return it != w->windowsDic.end() && it->second->activeSelf();
  };
  return btn;
}

}  // namespace pomelu
