#pragma once
// What a drawing thread does with one frame's recorded figure calls: draws them with the
// overlays into a frame in the encoder's format. Two kinds: on the CPU straight into the YUV
// planes (video/yuv_figure_sink.h), which the renderer uses, or in an offscreen GL context,
// read back and converted, kept as the tests' reference for GL's own pixels.

#include <functional>
#include <memory>
#include <string>

#include "render/figure_recording.h"
#include "render/look.h"
#include "video/frame_converter.h"
#include "video/frame_format.h"
#include "video/frame_overlay.h"
#include "video/lyrics_text.h"
#include "video/stage_time.h"

namespace video {

struct DrawingSettings {
  int widthPx = 1280;  // the frames' size, as for OffscreenGl
  int heightPx = 720;
  // The CPU's edges: > 0 antialiased by coverage, 0 hard. GL: the multisampling count.
  int samples = 0;
  // > 0: the lines as rectangles this wide, in the figures' units, drawn on the CPU;
  // 0: as GL's lines, one pixel wide.
  float lineWidthUnits = 0.0f;
  float pixelsPerUnit = 1.0f;  // the figures' units to frame pixels
  // GL only: called once with the fresh context current, before any frame: the projection
  // and whatever else the figures expect of the GL state.
  std::function<void()> prepareContext;
  // Drawn under and over the figures of every frame when given; outlives the drawer.
  const FrameOverlay* overlay = nullptr;
  // The CPU's bloom about the figures (render::Look's glow): gain 0 for none; reach in frame
  // pixels.
  float glowStrength = 0.0f;
  float glowRadiusPx = 0.0f;
  // What every frame is cleared to where no background image lies.
  render::Rgba background{0.0f, 0.0f, 0.0f, 1.0f};
  // The encoder's layout, alpha and all.
  FrameFormat format = FrameFormat::kYuv420;
};

// Thread time a drawer spent on its frames, by stage.
struct DrawingTimes {
  StageTime rasterising;  // clearing, overlays and figures, until the frame is drawn
  StageTime readBack;     // GL: copying the frame out of the driver
  StageTime conversion;   // GL: RGBA to the encoder's YUV
};

class FrameDrawer {
 public:
  virtual ~FrameDrawer() = default;
  // Draws one frame, its lyrics over the figures, into *out, adding its stages' times to
  // *times. false with *error set on failure. The thread that made the drawer only.
  virtual bool draw(const render::FigureRecording& recording, const FrameLyrics& lyrics,
                    ConvertedFrame* out, DrawingTimes* times, std::string* error) = 0;
  // What draws: the GL driver's renderer string, or the CPU's.
  virtual const std::string& renderer() const = 0;
};

// The renderer's drawer: the CPU's. nullptr with *error set when it cannot be made.
std::unique_ptr<FrameDrawer> makeFrameDrawer(const DrawingSettings& settings, std::string* error);

// The two kinds, for tests.
std::unique_ptr<FrameDrawer> makeCpuFrameDrawer(const DrawingSettings& settings,
                                                std::string* error);
std::unique_ptr<FrameDrawer> makeGlFrameDrawer(const DrawingSettings& settings,
                                               std::string* error);

}  // namespace video
