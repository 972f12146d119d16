// Showing an animated GIF file in the interface: a renderer decodes the file on a thread of its
// own (DecodeWorker), turns the frames into textures one per displayed frame, then cycles them at
// the file's frame delay. GifUIRenderer shows them on a raw-image widget, GifMeshRenderer on a
// sprite renderer. A renderer whose path is set starts on its own before its first frame.
//
// Threads: the main thread, and the decode thread, which writes only the image, m_Delay and, last,
// m_State. Destroying the renderer stops and joins its decoding.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "gif/decode_worker.h"
#include "gif/gif_frame.h"

namespace pomelu::playback {

class GifRenderer : public engine::Behaviour {
 public:
  enum class State { Idle = 0, Decoding = 1, Decoded = 2, GenTexture = 3, Show = 4 };

  ~GifRenderer() override;

  std::string m_GifFilePath;
  int m_WorkerPriority = -1;         // below normal
  std::atomic<float> m_Delay{0.1f};  // seconds per frame
  float m_Elapsed = 0;
  int m_Index = 0;
  std::shared_ptr<gif::GifImage> m_Image;
  std::vector<std::shared_ptr<engine::Texture>> m_Textures;
  std::atomic<State> m_State{State::Idle};
  // When set, frames are decoded shrunk to fit this size (for a GIF shown small).
  int fitWidth = 0, fitHeight = 0;
  // When set (above 0), decoding stops before the frames would take more bytes than this.
  uint64_t maxFrameBytes = 0;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Decodes `filePath` (relative paths from the app's data folder) and shows it when done.
  void ShowGif(const std::string& filePath);
  // Shows one frame's texture; the base does nothing.
  virtual void Render(const std::shared_ptr<engine::Texture>& texture) {}
  // After the last texture: start showing from the first frame.
  virtual void AfterCreateTextures();

 protected:
  engine::Routine CreateTextures(std::shared_ptr<gif::GifImage> image);
  void OnDecodeFinish(gif::GifImage& image);

 private:
  std::unique_ptr<gif::DecodeWorker> worker_;
  engine::RoutineHandle textures_;
};

class GifUIRenderer : public GifRenderer {
 public:
  engine::RawImage* m_RawImage = nullptr;  // when not set: the one on this object
  // Take the texture's own size (true), or keep the widget's box and fit the picture into it
  // with its proportions (false).
  bool m_NativeSize = true;
  void Awake() override;
  void Render(const std::shared_ptr<engine::Texture>& texture) override;

 private:
  engine::Vec2 box_{-1, -1}, boxPosition_;
};

class GifMeshRenderer : public GifRenderer {
 public:
  engine::SpriteRenderer* m_MeshRenderer = nullptr;  // when not set: the one on this object
  std::string m_TextureName = "_MainTex";
  size_t m_TextureId = 0;
  void Awake() override;
  void AfterCreateTextures() override;
  void Render(const std::shared_ptr<engine::Texture>& texture) override;
};

}  // namespace pomelu::playback
