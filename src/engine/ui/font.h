// The interface font, loaded from its file through FreeType so that Latin and Chinese text both
// render (cairo's own font selection falls back to a Latin-only face). Main thread only.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace engine {

class Font {
 public:
  // The first loadable of the usual font files (the CJK face first), or a font that draws nothing.
  static std::shared_ptr<Font> Default();
  static std::shared_ptr<Font> Load(const std::string& path);
  ~Font();
  cairo_font_face_t* face() const { return face_; }
  bool ok() const { return face_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  Font() = default;
  cairo_font_face_t* face_ = nullptr;
  void* ft_face_ = nullptr;
  std::string path_;
};

}  // namespace engine
