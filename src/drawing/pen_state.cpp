// The pen and the eraser; see pen_state.h. Main thread only.
#include "drawing/pen_state.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/platform/atomic_file.h"
#include "engine/platform/log.h"
#include "format/custom_colors.h"
#include "model/tool_facts.h"

namespace pomelu::drawing {

namespace {

constexpr const char* kCustomColorFileName = "app_info.data";
// The file holds a few dozen bytes; anything far larger is not one of ours and is not read.
constexpr size_t kMaxCustomColorFileBytes = size_t{1} << 20;
constexpr float kWidthPerSliderUnit = 0.095f;
constexpr float kMinWidth = 0.005f;

}  // namespace

float SliderWidth(float v) {
  return std::clamp(v, 0.0f, 1.0f) * kWidthPerSliderUnit + kMinWidth;
}

float SliderValueOfWidth(float width) {
  return std::clamp((width - kMinWidth) / kWidthPerSliderUnit, 0.0f, 1.0f);
}

std::filesystem::path CustomColorFile(const std::string& storeRoot) {
  return std::filesystem::path(storeRoot) / kCustomColorFileName;
}

void PenState::Start() {
  line_color_saved = line_color;
  OnPenSizeChanged(scrollbar_value);
}

// The eraser's colour and width go into the pen; the pen is kept for the way back.
void PenState::SwitchToEraser() {
  erase_flag = true;
  line_color_old = line_color;
  line_width_old = line_width;
  line_color = eraser_color;
  line_width = eraser_width;
  pen_erases_ = true;
}

void PenState::RestorePen() {
  erase_flag = false;
  line_color = line_color_old;
  line_width = line_width_old;
  pen_erases_ = false;
}

bool PenState::OnBtnEraseClick(State tool) {
  switch (FactsOf(tool).modeButton) {
    case ModeButton::kNone:
      return false;
    case ModeButton::kBackToPen:
      paintBucket_flag = false;
      if (erase_flag) RestorePen();
      return true;
    case ModeButton::kToggleEraser:
      break;
  }
  if (erase_flag)
    RestorePen();
  else
    SwitchToEraser();
  return false;
}

void PenState::KeepPenForShapes() {
  if (erase_flag) return;
  erase_flag = true;
  line_color_old = line_color;
  line_width_old = line_width;
}

void PenState::KeepPenForBucket() {
  if (!erase_flag) SwitchToEraser();
  paintBucket_flag = true;
}

void PenState::RestorePenForSelection() {
  if (erase_flag) RestorePen();
  paintBucket_flag = false;
}

bool PenState::EraserInUse(State tool) const {
  return erase_flag && FactsOf(tool).slot == BarSlot::kPenOrEraser;
}

engine::Color PenState::ChosenColor(State tool) const {
  return FactsOf(tool).color == ColorSlot::kFill ? paintBucket_color : line_color;
}

void PenState::SetChosenColor(State tool, engine::Color c) {
  if (FactsOf(tool).color == ColorSlot::kFill)
    paintBucket_color = c;
  else
    line_color = c, pen_erases_ = false;  // a chosen colour paints
}

void PenState::SetCurrentColor(State tool, engine::Color32 color32,
                               const std::filesystem::path& colorFile) {
  SetChosenColor(tool, engine::Color::FromColor32(color32));
  // A new choice makes room for itself: the list then holds the newest nine.
  while (custom_color_queue.size() >= kMaxCustomColors) custom_color_queue.pop_front();
  custom_color_queue.push_back(color32);
  WriteCustomColors(colorFile);
}

std::stack<engine::Color32> PenState::GetCustomColor32Stack() const {
  std::stack<engine::Color32> s;
  for (const engine::Color32& c : custom_color_queue) s.push(c);  // the newest ends on top
  return s;
}

// Count, then red, green, blue, alpha of each colour, oldest first, little-endian. The whole
// file is replaced at once, so a failed write leaves the earlier file as it was (the writer
// logs it).
void PenState::WriteCustomColors(const std::filesystem::path& colorFile) {
  if (colorFile.empty()) return;
  const std::vector<engine::Color32> colors(custom_color_queue.begin(), custom_color_queue.end());
  colorFileWriter_.Write(colorFile, CustomColorBytes(colors));
}

void PenState::ReadCustomColors(const std::filesystem::path& colorFile) {
  custom_color_queue.clear();
  if (colorFile.empty()) return;
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(colorFile, bytes, kMaxCustomColorFileBytes))
    return;  // a first start has no file: no recent colours
  const std::vector<engine::Color32> colors = ParseCustomColors(bytes);
  custom_color_queue.assign(colors.begin(), colors.end());
}

void PenState::OnPenSizeChanged(float v) {
  line_width = SliderWidth(v);
}

void PenState::OnEraseSizeChanged(float v) {
  line_width = eraser_width = SliderWidth(v);
}

}  // namespace pomelu::drawing
