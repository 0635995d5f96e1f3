// Frames drawn on the CPU straight into the encoder's planes; with alpha, premultiplied while
// drawing and divided back out once the frame is drawn.

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/frame_drawer.h"
#include "video/glow_layer.h"
#include "video/yuv_figure_sink.h"
#include "video/yuv_overlay.h"

namespace video {
namespace {

YuvColour clearColourFor(const DrawingSettings& settings) {
  const render::Rgba& c = settings.background;
  return hasAlpha(settings.format) ? premultipliedYuvForColour(c.red, c.green, c.blue, c.alpha)
                                   : yuvForColour(c.red, c.green, c.blue);
}

// The code a colour plane holds for premultiplied code `value` at alpha `alpha` (1..254),
// about `zero`, clamped to the plane's range.
std::uint8_t straight(int value, int zero, int alpha, int low, int high) {
  const int shown = zero + ((value - zero) * 255 + (value >= zero ? alpha / 2 : -alpha / 2)) / alpha;
  return static_cast<std::uint8_t>(std::clamp(shown, low, high));
}

// Divides the alpha back out of a drawn frame's colours, in place. A pixel of alpha 0 is black,
// as the encoders take it; a chroma block's colour is its pixels' alpha-weighted mean.
void unpremultiply(const YuvPlanes& p) {
  for (int row = 0; row < p.heightPx; ++row) {
    std::uint8_t* y = p.y + static_cast<std::ptrdiff_t>(row) * p.yStride;
    const std::uint8_t* a = p.a + static_cast<std::ptrdiff_t>(row) * p.alphaStride;
    for (int x = 0; x < p.widthPx; ++x) {
      if (a[x] == 255) continue;
      y[x] = a[x] == 0 ? 16 : straight(y[x], 16, a[x], 16, 235);
    }
  }
  const int side = 1 << p.chromaShift;
  const int across = (p.widthPx + side - 1) / side;
  const int down = (p.heightPx + side - 1) / side;
  for (int by = 0; by < down; ++by) {
    std::uint8_t* u = p.u + static_cast<std::ptrdiff_t>(by) * p.chromaStride;
    std::uint8_t* v = p.v + static_cast<std::ptrdiff_t>(by) * p.chromaStride;
    const int rows = std::min(side, p.heightPx - side * by);
    for (int bx = 0; bx < across; ++bx) {
      const int columns = std::min(side, p.widthPx - side * bx);
      int sum = 0;
      for (int dy = 0; dy < rows; ++dy) {
        const std::uint8_t* a =
            p.a + static_cast<std::ptrdiff_t>(side * by + dy) * p.alphaStride + side * bx;
        for (int dx = 0; dx < columns; ++dx) sum += a[dx];
      }
      const int pixels = rows * columns;
      if (sum == 255 * pixels) continue;
      if (sum == 0) {
        u[bx] = v[bx] = 128;
        continue;
      }
      // The mean alpha, in 1/pixels steps: a block's chroma is premultiplied by it.
      const int shown = (sum + pixels / 2) / pixels;
      const int mean = std::clamp(shown, 1, 255);
      u[bx] = straight(u[bx], 128, mean, 16, 240);
      v[bx] = straight(v[bx], 128, mean, 16, 240);
    }
  }
}

// 8-bit limited-range codes to 10 bits (x4) and 8-bit alpha to 10 bits (0..1023).
void widen(const std::uint8_t* from, int fromStride, AVFrame* frame, int plane, int widthPx,
           int heightPx, bool alpha) {
  for (int row = 0; row < heightPx; ++row) {
    const std::uint8_t* in = from + static_cast<std::ptrdiff_t>(row) * fromStride;
    auto* out = reinterpret_cast<std::uint16_t*>(frame->data[plane] +
                                                 static_cast<std::ptrdiff_t>(row) *
                                                     frame->linesize[plane]);
    if (alpha) {
      for (int x = 0; x < widthPx; ++x) out[x] = static_cast<std::uint16_t>(in[x] << 2 | in[x] >> 6);
    } else {
      for (int x = 0; x < widthPx; ++x) out[x] = static_cast<std::uint16_t>(in[x] << 2);
    }
  }
}

class CpuFrameDrawer final : public FrameDrawer {
 public:
  explicit CpuFrameDrawer(const DrawingSettings& settings)
      : settings_(settings),
        sink_(settings.pixelsPerUnit, settings.lineWidthUnits, settings.samples > 0),
        overlay_(settings.overlay ? *settings.overlay : FrameOverlay{}, settings.widthPx,
                 settings.heightPx, clearColourFor(settings),
                 settings.format == FrameFormat::kYuva444Deep ? 0 : 1),
        renderer_(settings.samples > 0 ? "CPU, straight into YUV, coverage antialiasing"
                                       : "CPU, straight into YUV, hard edges") {
    if (settings.format == FrameFormat::kYuva444Deep) {
      // ProRes takes 10 bits: drawn in 8 at 4:4:4 here, then widened into the frame.
      const std::size_t pixels = static_cast<std::size_t>(settings.widthPx) * settings.heightPx;
      deep_.assign(4 * pixels, 0);
      deepPlanes_.y = deep_.data();
      deepPlanes_.u = deep_.data() + pixels;
      deepPlanes_.v = deep_.data() + 2 * pixels;
      deepPlanes_.a = deep_.data() + 3 * pixels;
      deepPlanes_.yStride = deepPlanes_.chromaStride = deepPlanes_.alphaStride = settings.widthPx;
      deepPlanes_.widthPx = settings.widthPx;
      deepPlanes_.heightPx = settings.heightPx;
      deepPlanes_.chromaShift = 0;
    }
    // The glow is the opaque frames' (the GL drawer never drew it with alpha).
    if (settings.glowStrength > 0.0f && settings.glowRadiusPx > 0.0f &&
        !hasAlpha(settings.format)) {
      glow_ = std::make_unique<GlowLayer>(settings.widthPx, settings.heightPx,
                                          settings.pixelsPerUnit, settings.glowRadiusPx,
                                          settings.glowStrength);
    }
  }

  bool draw(const render::FigureRecording& recording, const FrameLyrics& lyrics,
            ConvertedFrame* out, DrawingTimes* times, std::string* error) override {
    StageTimer timer;
    YuvPlanes planes = deepPlanes_;
    const bool deep = settings_.format == FrameFormat::kYuva444Deep;
    if (!deep && !out->writablePlanes(settings_.widthPx, settings_.heightPx, settings_.format,
                                      &planes)) {
      return *error = "cannot allocate a frame: out of memory", false;
    }
    overlay_.drawUnder(planes);
    sink_.setTarget(planes);
    recording.replay(sink_);
    sink_.finish();
    if (glow_) {
      glow_->clear();
      recording.replay(*glow_);
      glow_->addTo(planes);
    }
    overlay_.drawOver(planes);
    if (!lyrics.empty()) blendLyrics(lyrics, planes);
    timer.lap(&times->rasterising);
    if (planes.a) {
      unpremultiply(planes);
      if (deep) {
        AVFrame* frame =
            out->writableFrame(settings_.widthPx, settings_.heightPx, settings_.format);
        if (!frame) return *error = "cannot allocate a frame: out of memory", false;
        const std::uint8_t* from[4] = {planes.y, planes.u, planes.v, planes.a};
        for (int plane = 0; plane < 4; ++plane) {
          widen(from[plane], settings_.widthPx, frame, plane, settings_.widthPx,
                settings_.heightPx, plane == 3);
        }
      }
      timer.lap(&times->conversion);
    }
    return true;
  }

  const std::string& renderer() const override { return renderer_; }

 private:
  DrawingSettings settings_;
  YuvFigureSink sink_;
  YuvOverlay overlay_;
  std::unique_ptr<GlowLayer> glow_;  // none without a glow
  std::vector<std::uint8_t> deep_;    // ProRes: the 8-bit 4:4:4 planes drawn before widening
  YuvPlanes deepPlanes_;
  std::string renderer_;
};

}  // namespace

std::unique_ptr<FrameDrawer> makeCpuFrameDrawer(const DrawingSettings& settings, std::string*) {
  return std::make_unique<CpuFrameDrawer>(settings);
}

std::unique_ptr<FrameDrawer> makeFrameDrawer(const DrawingSettings& settings, std::string* error) {
  return makeCpuFrameDrawer(settings, error);
}

}  // namespace video
