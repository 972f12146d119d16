// The one door into Painter's subsystems, for tests and benchmarks only: they set up and look at
// states that no operation reaches (a page written meanwhile, a failed store, the pen's widths)
// and read `Inside(painter).ctx…`. The editor's own code and the interface never include this
// header; they have the views and the operations. Header only; main thread only.
#pragma once

#include "editor/painter.h"

namespace pomelu {

struct PainterInternals {
  explicit PainterInternals(Painter& p)
      : ctx(p.ctx),
        pen(p.pen),
        canvas(p.canvas),
        stroke(p.stroke),
        shapes(p.shapes),
        text(p.text),
        view(p.view),
        bucket(p.bucket),
        objectOpt(p.objectOpt),
        select(p.select),
        store(p.store),
        pages(p.pages),
        io(p.io),
        session(p.session),
        thumbnails(p.thumbnails),
        soundTrack(p.soundTrack),
        ads(p.ads),
        layerPanel(p.layerPanel),
        playHooks(p.playHooks),
        pipeline(p.pipeline),
        playback(p.playback),
        exporter(p.exporter),
        tutorial(p.tutorial),
        hasTutorial(p.hasTutorial) {}

  EditorContext& ctx;
  drawing::PenState& pen;
  CanvasController& canvas;
  drawing::StrokeTool& stroke;
  drawing::ShapeTool& shapes;
  drawing::TextTool& text;
  view::CanvasView& view;
  fill::PaintBucket& bucket;
  selection::ObjectOpt*& objectOpt;
  selection::SelectTool& select;
  projects::PageStore& store;
  projects::PageNavigator& pages;
  projects::ProjectIo& io;
  projects::ProjectSession& session;
  projects::PageThumbnails& thumbnails;
  projects::SoundTrack& soundTrack;
  InterstitialRequest& ads;
  layers::LayerControl& layerPanel;
  playback::PlaybackHooks& playHooks;
  playback::DecodePipeline& pipeline;
  playback::Playback& playback;
  playback::GifExport& exporter;
  engine::SceneObject*& tutorial;
  bool& hasTutorial;
};

inline PainterInternals Inside(Painter& p) {
  return PainterInternals(p);
}

}  // namespace pomelu
