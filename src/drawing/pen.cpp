// The pen and the eraser: the mode button that swaps the eraser's colour and width into the pen
// and back, the pen widths from the size sliders, and the recently chosen custom colours with
// their file "app_info.data" in the storage root. Main thread only.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "editor/painter.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/binary_io.h"

namespace pomelu {

namespace {

constexpr const char* kCustomColorFileName = "app_info.data";
// The list keeps the newest colours up to this many.
constexpr size_t kMaxCustomColors = 9;
// The file holds at most 40 bytes; anything far larger is not one of ours and is not read.
constexpr size_t kMaxCustomColorFileBytes = size_t{1} << 20;
// Widths of the size sliders, whose values run 0..1: from 0.005 to 0.1 world units.
constexpr float kWidthPerSliderUnit = 0.095f;
constexpr float kMinWidth = 0.005f;

float SliderWidth(float v) {
  return std::clamp(v, 0.0f, 1.0f) * kWidthPerSliderUnit + kMinWidth;
}

std::filesystem::path CustomColorFile(const Painter& p) {
  return std::filesystem::path(p.gameInfo->storeRootFile) / kCustomColorFileName;
}

// The eraser's colour and width go into the pen; the pen is kept for the way back.
void SwitchToEraser(Painter& p) {
  p.erase_flag = true;
  if (p.Btn_PenColor) p.Btn_PenColor->SetActive(false);
  if (p.Btn_EraseSize) p.Btn_EraseSize->SetActive(true);
  if (p.image_btn_erase) p.image_btn_erase->SetResource("Img/UI/paint");
  p.line_color_old = p.line_color;
  p.line_width_old = p.line_width;
  p.line_color = p.eraser_color;
  p.line_width = p.eraser_width;
}

void RestorePen(Painter& p) {
  p.erase_flag = false;
  if (p.Btn_PenColor) p.Btn_PenColor->SetActive(true);
  if (p.Btn_EraseSize) p.Btn_EraseSize->SetActive(false);
  if (p.image_btn_erase) p.image_btn_erase->SetResource("Img/UI/erase");
  p.line_color = p.line_color_old;
  p.line_width = p.line_width_old;
}

// Count, then red, green, blue, alpha of each colour, oldest first, little-endian. The whole
// file is replaced at once, so a failed write leaves the earlier file as it was.
void WriteCustomColors(const Painter& p) {
  if (!p.gameInfo) return;
  engine::BinaryWriter w;
  w.WriteInt32(int32_t(p.custom_color_queue.size()));
  for (const engine::Color32& c : p.custom_color_queue) {
    w.WriteUInt8(c.r);
    w.WriteUInt8(c.g);
    w.WriteUInt8(c.b);
    w.WriteUInt8(c.a);
  }
  if (std::error_code ec = engine::WriteFileAtomic(CustomColorFile(p), w.bytes()))
    std::fprintf(stderr, "pomelu: custom colours not stored (%s)\n", ec.message().c_str());
}

}  // namespace

void Painter::OnBtnEraseClick() {
  switch (gameState.state) {
    case State::play:
      return;
    case State::paintBucket:
    case State::drawRectangle:
    case State::drawCircle:
    case State::drawStraightLine:
      // Back to the freehand pen; a shape whose finger is still down is not finished.
      CancelShapeInProgress();
      paintBucket_flag = false;
      gameState.state = State::stop;
      if (erase_flag) RestorePen(*this);
      return;
    default:
      if (erase_flag)
        RestorePen(*this);
      else
        SwitchToEraser(*this);
      return;
  }
}

void Painter::SetCurrentColor(engine::Color32 color32) {
  engine::Color c = engine::Color::FromColor32(color32);
  if (gameState.state == State::paintBucket)
    paintBucket_color = c;
  else
    line_color = c;
  while (custom_color_queue.size() >= kMaxCustomColors) custom_color_queue.pop_front();
  custom_color_queue.push_back(color32);
  WriteCustomColors(*this);
}

std::stack<engine::Color32> Painter::GetCustomColor32Stack() {
  std::stack<engine::Color32> s;
  for (const engine::Color32& c : custom_color_queue) s.push(c);  // the newest ends on top
  return s;
}

void Painter::ReadCustomColors() {
  custom_color_queue.clear();
  if (!gameInfo) return;
  std::vector<uint8_t> bytes;
  if (engine::ReadWholeFile(CustomColorFile(*this), bytes, kMaxCustomColorFileBytes))
    return;  // a first start has no file: no recent colours
  engine::BinaryReader r(bytes);
  const int32_t n = r.ReadInt32();
  // A count beyond the data is damage: the colours before the missing bytes are kept.
  for (int32_t i = 0; i < n && r.ok(); ++i) {
    auto b = r.ReadBytes(4);
    if (!r.ok()) break;
    custom_color_queue.push_back({b[0], b[1], b[2], b[3]});
  }
  // The list never holds more than the newest nine, even from a file that lists more.
  while (custom_color_queue.size() > kMaxCustomColors) custom_color_queue.pop_front();
}

void Painter::OnPenSizeChanged(float v) {
  line_width = SliderWidth(v);
}

void Painter::OnEraseSizeChanged(float v) {
  line_width = eraser_width = SliderWidth(v);
}

}  // namespace pomelu
