// The SDL2 window loop: events → input, one engine step per frame with the real elapsed time,
// partial upload of the composed screen into one streaming texture, letterboxed present. Main
// thread only.
#include "engine/frontend/sdl_window.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/frontend/sdl_audio.h"
#include "engine/frontend/sdl_input.h"
#include "engine/platform/log.h"

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double kMaxStepSeconds = 0.1;  // a stall (dragging the window, a debugger) is one step

int NoDisplay(const std::string& why) {
  Log("no display available (%s). To run without a display use: pomelu --headless --script FILE "
      "[--screen WxH] [--root DIR], or pomelu --demo DIR",
      why.c_str());
  return 1;
}

std::string SdlError() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown SDL error";
}

// Everything SDL hands out, released in reverse order however the loop ends.
struct SdlSession {
  bool initialised = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~SdlSession() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (initialised) SDL_Quit();
  }
};

// The window's size in points: the logical aspect, about 90 % of the usable desktop height,
// narrowed when the desktop is not wide enough.
void FitWindow(int logicalW, int logicalH, const WindowOptions& o, int& w, int& h) {
  if (o.width > 0 && o.height > 0) {
    w = o.width, h = o.height;
    return;
  }
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    usable = {0, 0, 1280, 800};
  double availW = usable.w * 0.9, availH = usable.h * 0.9;
  double scale = std::min(availW / logicalW, availH / logicalH);
  w = std::max(1, int(logicalW * scale));
  h = std::max(1, int(logicalH * scale));
}

SDL_Texture* CreateScreenTexture(SDL_Renderer* r, int w, int h) {
  // cairo's RGB24 pixels are native-endian 32-bit words 0x00RRGGBB: the same layout as SDL's
  // packed XRGB8888, so the bytes are copied as they are.
  return SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
}

void Upload(SDL_Texture* texture, cairo_surface_t* screen, const IRect& rect) {
  int sw = cairo_image_surface_get_width(screen), sh = cairo_image_surface_get_height(screen);
  IRect r = rect.Intersect({0, 0, sw, sh});
  if (r.empty()) return;
  const unsigned char* data = cairo_image_surface_get_data(screen);
  int stride = cairo_image_surface_get_stride(screen);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_UpdateTexture(texture, &dst, data + size_t(r.y) * stride + size_t(r.x) * 4, stride);
}

void ApplyScreenSaver(bool neverSleep) {
  if (neverSleep)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

}  // namespace

void SetTextInputActive(bool active) {
  if (active)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

int RunWindow(Engine& engine, const WindowOptions& options) {
  // Linear filtering when the screen is scaled down into the window; nearest looks ragged.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // An editor window should leave the desktop compositor alone.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  SdlSession sdl;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoDisplay(SdlError());
  sdl.initialised = true;
  // The sound plays through SDL's device while the window runs (opened at the first play that
  // has a sound); the device closes before SDL does.
  engine.SetAudioOutput(std::make_unique<SdlAudioOutput>());
  struct AudioBack {
    Engine& engine;
    ~AudioBack() { engine.SetAudioOutput(std::make_unique<NullAudioOutput>()); }
  } audioBack{engine};
  // SDL falls back to a video driver that shows nothing when there is no display ("offscreen"
  // when DISPLAY is unset, "dummy" when asked for): a window there would run unseen forever.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* allowDummy = std::getenv("POMELU_ALLOW_DUMMY_VIDEO");
  if ((driver == "dummy" || driver == "offscreen") &&
      !(allowDummy && std::strcmp(allowDummy, "1") == 0))
    return NoDisplay("the video driver is \"" + driver + "\"");

  cairo_surface_t* screen = engine.ui().screen();
  const int logicalW = cairo_image_surface_get_width(screen);
  const int logicalH = cairo_image_surface_get_height(screen);

  int winW = 0, winH = 0;
  FitWindow(logicalW, logicalH, options, winW, winH);
  sdl.window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW,
                       winH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl.window) return NoDisplay(SdlError());

  // Vsync paces the loop only when no frame rate is asked for; otherwise the loop paces itself
  // and vsync would cap a 100 fps request at the monitor's rate.
  const bool wantVsync = engine.targetFrameRate <= 0;
  Uint32 vsyncFlag = wantVsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | vsyncFlag);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl.renderer) return NoDisplay(SdlError());
  sdl.texture = CreateScreenTexture(sdl.renderer, logicalW, logicalH);
  if (!sdl.texture) return NoDisplay(SdlError());

  SDL_StopTextInput();
  bool neverSleep = engine.neverSleep;
  ApplyScreenSaver(neverSleep);

  SdlInputTranslator translator(engine.input(), logicalW, logicalH);
  auto updateSizes = [&] {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(sdl.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(sdl.renderer, &ow, &oh) != 0) ow = ww, oh = wh;
    translator.SetSizes(ww, wh, ow, oh);
  };
  updateSizes();

  bool fullUpload = true, present = true;
  auto previous = SteadyClock::now();
  auto deadline = previous;
  bool firstFrame = true;
  int frames = 0;
  bool waitLogged = false;
  FrameTimes* times = options.frameTimes;
  for (;;) {
    // The frame's time runs from its first event to its present; the pacing is left out.
    if (times) times->Resume();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          // The editor may ask first (unsaved work); the window closes once the work that must
          // end first has (a save under way).
          engine.RequestQuit();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            updateSizes();
            fullUpload = present = true;
          } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            present = true;
          }
          break;
        case SDL_RENDER_TARGETS_RESET:
          fullUpload = present = true;
          break;
        case SDL_RENDER_DEVICE_RESET:
          // The texture went with the device.
          SDL_DestroyTexture(sdl.texture);
          sdl.texture = CreateScreenTexture(sdl.renderer, logicalW, logicalH);
          if (!sdl.texture) {
            Log("lost the screen texture (%s)", SdlError().c_str());
            return 1;
          }
          fullUpload = present = true;
          break;
        default:
          break;
      }
      translator.Translate(e);
    }
    if (engine.quitRequested() && engine.MayQuitNow()) break;

    const int rate = engine.targetFrameRate;
    const double period = rate > 0 ? 1.0 / rate : 1.0 / 60;
    auto now = SteadyClock::now();
    double dt = firstFrame ? period : std::chrono::duration<double>(now - previous).count();
    firstFrame = false;
    previous = now;
    engine.Step(std::clamp(dt, 0.0, kMaxStepSeconds));
    // Text input only while a text field has the focus.
    if (engine.input().textInputActive != bool(SDL_IsTextInputActive()))
      SetTextInputActive(engine.input().textInputActive);
    ++frames;

    if (engine.neverSleep != neverSleep) ApplyScreenSaver(neverSleep = engine.neverSleep);

    cairo_surface_flush(screen);
    std::vector<IRect> damage = engine.ui().TakeScreenDamage();
    if (fullUpload) {
      Upload(sdl.texture, screen, {0, 0, logicalW, logicalH});
      fullUpload = false;
      present = true;
    } else {
      for (const IRect& r : damage) Upload(sdl.texture, screen, r);
      if (!damage.empty()) present = true;
    }
    // With vsync the present is what paces the loop, so it happens every frame.
    if (present || wantVsync) {
      SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
      SDL_RenderClear(sdl.renderer);
      const LetterboxRect& b = translator.letterbox();
      SDL_Rect dst{b.x, b.y, b.w, b.h};
      SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
      if (wantVsync && times) times->Pause();  // the present waits for the display here
      SDL_RenderPresent(sdl.renderer);
      present = false;
    }
    if (times) {
      times->EndFrame();
      times->Pause();
    }

    if (options.maxFrames > 0 && frames >= options.maxFrames) engine.Quit();
    if (engine.quitRequested()) {
      if (engine.MayQuitNow()) break;
      if (!waitLogged) Log("waiting for the save to finish before quitting");
      waitLogged = true;
    }

    if (rate > 0) {
      auto step =
          std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(period));
      deadline += step;
      auto after = SteadyClock::now();
      if (deadline < after - step)
        deadline = after;  // far behind: start the rhythm again rather than rush to catch up
      else
        std::this_thread::sleep_until(deadline);
    }
  }
  return 0;
}

}  // namespace engine
