// What the subsystems ask of the interface without knowing it: a short tip, a question with an
// answer that arrives later, the loading indicator, and the windows by name. The interface
// implements it; a run without one (a bare test scene) gets NullNotices, which only logs the
// tips. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/png.h"
#include "format/save_file_list.h"

namespace pomelu {

// One row of the open window, read beside the frames: the list entry and what its folder holds.
struct ProjectRow {
  FileInfo entry;
  std::string name;                               // the name the user gave, or empty
  std::optional<engine::DecodedPicture> picture;  // the thumbnail, decoded; none when missing
  std::filesystem::path gif;                      // the exported GIF to play, when there is one
};

class Notices {
 public:
  virtual ~Notices() = default;

  // The self-hiding tip.
  virtual void ShowTip(const std::string& text) = 0;
  // True once the last tip has hidden itself (or when there is none).
  virtual bool TipClosed() const = 0;
  virtual void ShowLoading(bool show) = 0;
  // A question box with OK and Cancel; either answer may be empty (the box only closes).
  virtual void Ask(const std::string& question, std::function<void()> ok,
                   std::function<void()> cancel) = 0;
  // A question with three answers (save, discard, cancel: what to do with unsaved work). False
  // when it cannot be asked (no interface): the caller then goes on without asking.
  virtual bool AskSaveDiscard(const std::string& question, std::function<void()> save,
                              std::function<void()> discard, std::function<void()> cancel) = 0;

  // Windows of the interface by object name.
  virtual void ShowWindow(const std::string& name) = 0;
  virtual void HideWindow(const std::string& name) = 0;
  virtual void CloseAllWindows() = 0;
  // Shows the open window listing `rows` in their order. False when there is no such window.
  virtual bool ShowProjectList(std::vector<ProjectRow> rows) = 0;
};

class NullNotices final : public Notices {
 public:
  void ShowTip(const std::string& text) override;
  bool TipClosed() const override { return true; }
  void ShowLoading(bool) override {}
  void Ask(const std::string&, std::function<void()>, std::function<void()>) override {}
  bool AskSaveDiscard(const std::string&, std::function<void()>, std::function<void()>,
                      std::function<void()>) override {
    return false;
  }
  void ShowWindow(const std::string&) override {}
  void HideWindow(const std::string&) override {}
  void CloseAllWindows() override {}
  bool ShowProjectList(std::vector<ProjectRow>) override { return false; }
};

}  // namespace pomelu
