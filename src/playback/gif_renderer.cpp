// The GIF renderers; see gif_renderer.h.
#include "playback/gif_renderer.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "engine/engine.h"

namespace pomelu::playback {

GifRenderer::~GifRenderer() {
  worker_.reset();
}

void GifRenderer::Start() {
  if (!m_GifFilePath.empty()) ShowGif(m_GifFilePath);
}

void GifRenderer::OnDestroy() {
  worker_.reset();  // stops the decoding and waits for its thread
}

void GifRenderer::ShowGif(const std::string& filePath) {
  std::filesystem::path path = filePath;
  if (path.is_relative()) path = std::filesystem::path(engine().assetDir()) / path;
  worker_.reset();
  m_Image = std::make_shared<gif::GifImage>();
  worker_ = std::make_unique<gif::DecodeWorker>(m_WorkerPriority);
  worker_->m_Decoder = std::make_unique<gif::GifDecoder>();
  worker_->m_Decoder->fitWidth = fitWidth;
  worker_->m_Decoder->fitHeight = fitHeight;
  if (maxFrameBytes > 0) worker_->m_Decoder->maxFrameBytes = maxFrameBytes;
  worker_->m_FilePath = path.string();
  worker_->m_Image = m_Image;
  worker_->OnDecodeFinish = [this](gif::GifImage& image) { OnDecodeFinish(image); };
  m_State = State::Decoding;
  worker_->Start();
}

void GifRenderer::OnDecodeFinish(gif::GifImage& image) {
  if (image.timePerFrame > 0) m_Delay = image.timePerFrame / 100.0f;
  m_State = State::Decoded;  // last: the main thread then sees the image and the delay
}

engine::Routine GifRenderer::CreateTextures(std::shared_ptr<gif::GifImage> image) {
  m_State = State::GenTexture;
  worker_.reset();  // it has finished: its thread is joined at once
  m_Textures.clear();
  for (const gif::GifFrame& f : image->frames()) {
    auto t = std::make_shared<engine::Texture>(f.width, f.height);
    t->SetPixels(f.pixels);
    t->filterMode = engine::FilterMode::Bilinear;
    t->Apply();
    m_Textures.push_back(std::move(t));
    co_await engine::NextFrame{};
  }
  // The textures hold the pixels now.
  image->m_Frames.clear();
  AfterCreateTextures();
}

void GifRenderer::AfterCreateTextures() {
  m_State = State::Show;
  m_Elapsed = 0;
  m_Index = 0;
  if (!m_Textures.empty()) Render(m_Textures[0]);
}

void GifRenderer::Update() {
  State s = m_State.load();
  // A decoding that ended is taken up once the frame's polling may see it (in a headless run,
  // in the frame after the one that started it).
  if (s == State::Decoded && worker_ && !worker_->finished.Seen()) return;
  // Made anew when the routine was stopped midway (the object was hidden meanwhile).
  if (s == State::Decoded ||
      (s == State::GenTexture && !engine().scheduler().IsRunning(textures_))) {
    textures_ = StartCoroutine(CreateTextures(m_Image));
    return;
  }
  if (s != State::Show || m_Textures.empty()) return;
  const float delay = m_Delay.load();
  m_Elapsed += engine().clock().deltaTime();
  if (delay > 0 && m_Elapsed > delay) {
    const int a = int(std::floor(m_Elapsed / delay));
    m_Index = (m_Index + a) % int(m_Textures.size());
    m_Elapsed -= a * delay;
    Render(m_Textures[size_t(m_Index)]);
  }
}

void GifUIRenderer::Awake() {
  if (!m_RawImage) m_RawImage = gameObject().GetComponent<engine::RawImage>();
}

void GifUIRenderer::Render(const std::shared_ptr<engine::Texture>& texture) {
  if (!m_RawImage || !texture) return;
  m_RawImage->set_texture(texture);
  engine::RectTransform* rt = m_RawImage->rectTransform();
  if (!rt) return;
  const engine::Vec2 own{float(texture->width()), float(texture->height())};
  if (m_NativeSize) {
    if (rt->sizeDelta().x != own.x || rt->sizeDelta().y != own.y) rt->set_sizeDelta(own);
    return;
  }
  if (box_.x < 0) box_ = rt->sizeDelta(), boxPosition_ = rt->anchoredPosition();
  const float k = std::min(box_.x / own.x, box_.y / own.y);
  const engine::Vec2 fit{own.x * k, own.y * k};
  if (rt->sizeDelta().x == fit.x && rt->sizeDelta().y == fit.y) return;
  rt->set_sizeDelta(fit);
  // Centred in the box, whatever the pivot.
  const engine::Vec2 pivot = rt->pivot();
  rt->set_anchoredPosition({boxPosition_.x + (box_.x - fit.x) * (0.5f - pivot.x),
                            boxPosition_.y + (box_.y - fit.y) * (0.5f - pivot.y)});
}

void GifMeshRenderer::Awake() {
  if (!m_MeshRenderer) m_MeshRenderer = gameObject().GetComponent<engine::SpriteRenderer>();
}

void GifMeshRenderer::AfterCreateTextures() {
  GifRenderer::AfterCreateTextures();
  m_TextureId = std::hash<std::string>{}(m_TextureName);
}

void GifMeshRenderer::Render(const std::shared_ptr<engine::Texture>& texture) {
  if (!m_MeshRenderer || !texture) return;
  engine::Sprite s = m_MeshRenderer->sprite();
  s.texture = texture;
  s.rect = {0, 0, texture->width(), texture->height()};
  m_MeshRenderer->set_sprite(s);
}

}  // namespace pomelu::playback
