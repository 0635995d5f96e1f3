// Frames drawn in an offscreen GL context, read back and converted to the encoder's format.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl_figure_sink.h"
#include "render/wide_line_sink.h"
#include "video/frame_drawer.h"
#include "video/gl_overlay.h"
#include "video/offscreen_gl.h"

namespace video {
namespace {

class GlFrameDrawer final : public FrameDrawer {
 public:
  GlFrameDrawer(std::unique_ptr<OffscreenGl> gl, std::unique_ptr<FrameConverter> converter,
                const DrawingSettings& settings)
      : gl_(std::move(gl)),
        converter_(std::move(converter)),
        rgba_(static_cast<std::size_t>(settings.widthPx) *
              static_cast<std::size_t>(settings.heightPx) * 4),
        background_(settings.background),
        wideSink_(sink_, settings.lineWidthUnits > 0 ? settings.lineWidthUnits : 1.0f),
        wide_(settings.lineWidthUnits > 0),
        lyrics_(settings.widthPx, settings.heightPx) {
    if (settings.prepareContext) settings.prepareContext();
    if (settings.overlay && !settings.overlay->empty()) {
      overlay_ = std::make_unique<GlOverlay>(*settings.overlay, settings.widthPx,
                                             settings.heightPx);
    }
  }

  bool draw(const render::FigureRecording& recording, const FrameLyrics& lyrics,
            ConvertedFrame* out, DrawingTimes* times, std::string* error) override {
    StageTimer timer;
    gl_->beginFrame(background_.red, background_.green, background_.blue, background_.alpha);
    if (overlay_) overlay_->drawUnder();
    if (wide_) {
      recording.replay(wideSink_);
    } else {
      recording.replay(sink_);
    }
    if (overlay_) overlay_->drawOver();
    if (!lyrics.empty() || lyricsShown_) {
      lyrics_.draw(lyrics);  // also lets go of the last frame's lines
      lyricsShown_ = !lyrics.empty();
    }
    gl_->finishFrame();
    timer.lap(&times->rasterising);
    gl_->readFrame(rgba_.data());
    timer.lap(&times->readBack);
    const bool ok = converter_->convert(rgba_.data(), out, error);
    timer.lap(&times->conversion);
    return ok;
  }

  const std::string& renderer() const override { return gl_->renderer(); }

 private:
  std::unique_ptr<OffscreenGl> gl_;
  std::unique_ptr<FrameConverter> converter_;
  std::vector<std::uint8_t> rgba_;
  render::Rgba background_;
  render::GlFigureSink sink_;
  render::WideLineSink wideSink_;  // lines wider than a pixel, as geometry into sink_
  bool wide_;
  std::unique_ptr<GlOverlay> overlay_;
  GlLyrics lyrics_;
  bool lyricsShown_ = false;
};

}  // namespace

std::unique_ptr<FrameDrawer> makeGlFrameDrawer(const DrawingSettings& settings,
                                               std::string* error) {
  std::unique_ptr<OffscreenGl> gl =
      OffscreenGl::create(settings.widthPx, settings.heightPx, settings.samples, error);
  if (!gl) return nullptr;
  std::unique_ptr<FrameConverter> converter =
      FrameConverter::create(settings.widthPx, settings.heightPx, error, settings.format);
  if (!converter) return nullptr;
  return std::make_unique<GlFrameDrawer>(std::move(gl), std::move(converter), settings);
}

}  // namespace video
