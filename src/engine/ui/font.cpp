// FreeType font loading for cairo. Main thread only.
#include "engine/ui/font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

#include "engine/platform/log.h"

namespace engine {

namespace {
FT_Library Library() {
  // Initialised on the first call and kept for the rest of the program, since faces made from it
  // depend on it. A failed initialisation is remembered as null, and Load() then fails each time.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
// cairo tells user data apart by the key's address, so its contents do not matter.
const cairo_user_data_key_t kFaceKey{};
}  // namespace

// Does not return null: on failure the result is a Font whose ok() is false.
std::shared_ptr<Font> Font::Load(const std::string& path) {
  auto f = std::shared_ptr<Font>(new Font());
  f->path_ = path;
  FT_Library lib = Library();
  FT_Face face = nullptr;
  // Index 0 picks the first face, which matters for .ttc collections.
  if (!lib || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return f;
  f->ft_face_ = face;
  f->face_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  // cairo may keep the face beyond us; free the FreeType face when cairo lets it go.
  cairo_font_face_set_user_data(f->face_, &kFaceKey, face,
                                [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
  return f;
}

std::shared_ptr<Font> Font::Default() {
  static std::shared_ptr<Font> font = [] {
    const char* candidates[] = {
        std::getenv("POMELU_FONT"),
        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    for (const char* c : candidates) {
      // getenv() gives null when the variable is unset.
      if (!c || !*c) continue;
      auto f = Load(c);
      if (f->ok()) return f;
    }
    Log("no interface font found (install fonts-wqy-microhei)");
    return std::shared_ptr<Font>(new Font());
  }();
  return font;
}

Font::~Font() {
  // Gives up this object's reference only; the FreeType face goes with cairo's last one.
  if (face_) cairo_font_face_destroy(face_);
}

}  // namespace engine
