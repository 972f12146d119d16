// Pictures by resource path ("Img/UI/paint"): either a texture or a vector drawing, registered
// once by whoever owns the artwork and looked up by path. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/texture.h"

typedef struct _cairo cairo_t;

namespace engine {

// Draws a picture into the local rectangle `rect` (y up) in the colour `color`.
using VectorPicture = std::function<void(cairo_t* cr, const Box& rect, const Color& color)>;

class Resources {
 public:
  void RegisterPicture(const std::string& path, VectorPicture p) { pictures_[path] = std::move(p); }
  void RegisterTexture(const std::string& path, std::shared_ptr<Texture> t) {
    textures_[path] = std::move(t);
  }
  const VectorPicture* Picture(const std::string& path) const {
    auto it = pictures_.find(path);
    return it == pictures_.end() ? nullptr : &it->second;
  }
  std::shared_ptr<Texture> LoadTexture(const std::string& path) const {
    auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, VectorPicture> pictures_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
};

}  // namespace engine
