// Fixed places of pages and cameras in the scene, file version numbers and the storage root.
// Constants are compile-time; the rest is made once per editor. Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "format/save_file_list.h"

namespace pomelu {

struct GameInfo {
  static constexpr engine::Vec3 CurrentPageOffset{1000, 0, 0};
  static constexpr engine::Vec3 LastPageOffset{2000, 0, 0};
  static constexpr engine::Vec3 HidePageOffset{10000, 0, 0};
  static constexpr engine::Vec3 SavePageOffset{11000, 0, 0};
  static constexpr engine::Vec2 layerPageOffset{0, -1000};
  static constexpr engine::Vec2 CurrentCamOffset{1000, 0};
  static constexpr engine::Vec2 LastCamOffset{2000, 0};
  static constexpr int _saveFileMainVersion = kSaveFileMainVersion;
  static constexpr int _saveFileSubVersion = kSaveFileSubVersion;
  static constexpr int _saveFileReleaseNum = kSaveFileReleaseNum;
  static constexpr int _tutorialSpeed = 10;
  static constexpr std::array<const char*, 4> saveFileListFileNames{
      "saveFileList_1_0_2.save", "saveFileList_1_0_1.save", "saveFileList_1_0_0.save",
      kSaveFileListFileName};
  // The storage root of the phone builds; the desktop takes its own (see DefaultStoreRoot).
  static constexpr const char* androidFilePath = "/storage/emulated/0/vastor/pomelu";

  static std::string GetLatestSaveFileListFileName() { return saveFileListFileNames.back(); }
  // $POMELU_ROOT when set, otherwise $XDG_DATA_HOME/pomelu (~/.local/share/pomelu).
  static std::string DefaultStoreRoot();

  // No screen of transparent pixels is kept to start pictures from: a new picture reads as
  // transparent until pixels are put into it (engine::Texture), which saves a screen's worth of
  // memory for the whole run.
  explicit GameInfo(std::string root) : storeRootFile(std::move(root)) {}
  // Where every project folder and the custom colour file lie.
  std::string storeRootFile;
};

}  // namespace pomelu
