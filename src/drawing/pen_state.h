// The pen and the eraser: the colour and width new strokes and shapes take, the mode button that
// swaps the eraser's colour and width into the pen and back, the pen widths from the size
// sliders (with the inverse for placing a slider), the fill colour of the bucket, and the
// recently chosen custom colours with their file "app_info.data" in the storage root.
// Main thread only; the colour file is written by a thread of its own (LatestFileWriter).
#pragma once

#include <deque>
#include <filesystem>
#include <stack>

#include "engine/base/color.h"
#include "engine/platform/latest_file_writer.h"
#include "model/game_state.h"

namespace pomelu::drawing {

// Widths of the size sliders, whose values run 0..1: from 0.005 to 0.1 world units.
float SliderWidth(float sliderValue);
// The slider value that gives `width` (clamped to the slider's range).
float SliderValueOfWidth(float width);

class PenState {
 public:
  static constexpr size_t kMaxCustomColors = 9;

  engine::Color line_color{0, 0, 0, 1};
  engine::Color line_color_old, line_color_saved;
  float line_width = 0.01f, line_width_old = 0;
  // The pen is kept in line_color_old / line_width_old (the eraser is on, or a shape tool was
  // chosen): the mode button leads back to it.
  bool erase_flag = false;
  engine::Color eraser_color{1, 1, 1, 1};
  float eraser_width = 0.05f;
  float scrollbar_value = 0.1f;  // start-up position of the pen-size slider
  engine::Color paintBucket_color{1, 235 / 255.0f, 4 / 255.0f, 1};
  bool paintBucket_flag = false;
  std::deque<engine::Color32> custom_color_queue;
  // Strokes follow the pressure of a finger or pen that reports one (the pen window's switch,
  // kept in the preferences); off, or with a mouse, they are drawn at the full width.
  bool usePressure = true;

  // The pen holds the eraser (the eraser was chosen, or the bucket put it there, and no colour
  // was chosen since): what it draws erases to transparent instead of painting.
  bool PenErases() const { return pen_erases_; }

  // Start-up: the pen's colour is remembered and its width taken from the slider's position.
  void Start();
  // The mode button in the tool state `tool`, as its row of tool facts says. True when the tool
  // must become the freehand pen (a shape tool or the bucket was chosen); the caller changes the
  // state.
  bool OnBtnEraseClick(State tool);
  // Shape tools keep the pen as it is and save it, so that the mode button later leads back to
  // the freehand pen.
  void KeepPenForShapes();
  // The bucket keeps the pen as the eraser does (its colour and width go into the pen) and
  // becomes the chosen tool.
  void KeepPenForBucket();
  // The selection tool takes the pen back from the eraser (and from the bucket).
  void RestorePenForSelection();
  // The colour the swatches and the colour wheel set in the tool state `tool`: the fill colour
  // where its row's colour slot is the fill (the bucket), the line colour otherwise.
  engine::Color ChosenColor(State tool) const;
  void SetChosenColor(State tool, engine::Color c);
  // A colour-wheel choice: it is set and joins the custom colours, which are written to
  // `colorFile` (may be empty: not written).
  void SetCurrentColor(State tool, engine::Color32 color32, const std::filesystem::path& colorFile);
  std::stack<engine::Color32> GetCustomColor32Stack() const;
  // Reads the custom colours from `colorFile` (start-up).
  void ReadCustomColors(const std::filesystem::path& colorFile);
  // Pen-size and eraser-size sliders (values 0..1).
  void OnPenSizeChanged(float v);
  void OnEraseSizeChanged(float v);
  // The eraser is the tool: the eraser's size control shows in the tool slot instead of the
  // pen's colour (in the freehand pen's states, whose slot shows either).
  bool EraserInUse(State tool) const;

 private:
  void SwitchToEraser();
  void RestorePen();
  void WriteCustomColors(const std::filesystem::path& colorFile);
  bool pen_erases_ = false;
  // The colour file is written beside the frames: a pick never waits for the disk.
  engine::LatestFileWriter colorFileWriter_{"custom colours"};
};

// The custom colour file of a storage root.
std::filesystem::path CustomColorFile(const std::string& storeRoot);

}  // namespace pomelu::drawing
