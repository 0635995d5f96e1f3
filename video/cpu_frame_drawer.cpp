// Frames drawn on the CPU straight into the encoder's planes.

#include <memory>

#include "video/frame_drawer.h"
#include "video/glow_layer.h"
#include "video/yuv_figure_sink.h"
#include "video/yuv_overlay.h"

namespace video {
namespace {

class CpuFrameDrawer final : public FrameDrawer {
 public:
  explicit CpuFrameDrawer(const DrawingSettings& settings)
      : settings_(settings),
        sink_(settings.pixelsPerUnit, settings.lineWidthUnits, settings.samples > 0),
        overlay_(settings.overlay ? *settings.overlay : FrameOverlay{}, settings.widthPx,
                 settings.heightPx,
                 yuvForColour(settings.background.red, settings.background.green,
                              settings.background.blue)),
        renderer_(settings.samples > 0 ? "CPU, straight into YUV, coverage antialiasing"
                                       : "CPU, straight into YUV, hard edges") {
    if (settings.glowStrength > 0.0f && settings.glowRadiusPx > 0.0f) {
      glow_ = std::make_unique<GlowLayer>(settings.widthPx, settings.heightPx,
                                          settings.pixelsPerUnit, settings.glowRadiusPx,
                                          settings.glowStrength);
    }
  }

  bool draw(const render::FigureRecording& recording, const FrameLyrics& lyrics,
            ConvertedFrame* out, DrawingTimes* times, std::string* error) override {
    StageTimer timer;
    YuvPlanes planes;
    if (!out->writablePlanes(settings_.widthPx, settings_.heightPx, &planes)) {
      return *error = "cannot allocate a frame: out of memory", false;
    }
    overlay_.drawUnder(planes);
    sink_.setTarget(planes);
    recording.replay(sink_);
    if (glow_) {
      glow_->clear();
      recording.replay(*glow_);
      glow_->addTo(planes);
    }
    overlay_.drawOver(planes);
    if (!lyrics.empty()) blendLyrics(lyrics, planes);
    timer.lap(&times->rasterising);
    return true;
  }

  const std::string& renderer() const override { return renderer_; }

 private:
  DrawingSettings settings_;
  YuvFigureSink sink_;
  YuvOverlay overlay_;
  std::unique_ptr<GlowLayer> glow_;  // none without a glow
  std::string renderer_;
};

}  // namespace

std::unique_ptr<FrameDrawer> makeCpuFrameDrawer(const DrawingSettings& settings, std::string*) {
  return std::make_unique<CpuFrameDrawer>(settings);
}

std::unique_ptr<FrameDrawer> makeFrameDrawer(const DrawingSettings& settings, std::string* error) {
  return settings.lineWidthUnits > 0 && !hasAlpha(settings.format)
             ? makeCpuFrameDrawer(settings, error)
             : makeGlFrameDrawer(settings, error);
}

}  // namespace video
