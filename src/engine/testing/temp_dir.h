// A fresh, empty folder for one test, removed with everything in it when the fixture goes away.
// Its name is random and it is created only if no folder of that name exists, so test processes
// running side by side (ctest -j, or another checkout testing on the same machine) never share a
// folder or delete each other's. Header only, for tests of any level; the thread of the test.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace engine::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "pomelu-test-") {
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
      path_ = base / (std::string(prefix) + std::to_string(rd()) + "-" + std::to_string(rd()));
      std::error_code ec;
      if (fs::create_directory(path_, ec)) return;
      // No error but not created: the name is taken; draw another.
      if (ec) throw fs::filesystem_error("cannot create a temporary folder", path_, ec);
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace engine::testing
