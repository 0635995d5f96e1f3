#include "video/track_renderer.h"

#include <algorithm>

#include "analysis/analysis_session.h"
#include "analysis/engine_analysis_source.h"
#include "render/loudness_meter.h"
#include "render/pixel_projection.h"
#include "analysis/visual_session.h"
#include "video/frame_clock.h"
#include "video/frame_shape.h"

namespace video {

static_assert(render::kMaxLevelChannels >= audio::kMaxChannels,
              "the meter holds every channel's level");

struct TrackRenderer::Impl {
  Impl(audio::Engine& audioEngine, audio::Handle track, std::uint64_t length, int rate,
       const TrackRenderSettings& s)
      : engine(audioEngine),
        stream(track),
        lengthFrames(length),
        rateHz(rate),
        settings(s),
        shape(frameShapeFor(s.widthPx, s.heightPx)),
        frameClock(s.fps, analysis::kOfflinePassPeriod),
        source(audioEngine, track) {}

  // Moves the manual clock on to time after the start of playback (never back).
  void advanceTo(std::chrono::nanoseconds time) {
    const std::chrono::nanoseconds step = time - (engine.manualClockNow() - playStart);
    if (step.count() > 0) engine.advanceClock(step);
  }

  audio::Engine& engine;
  audio::Handle stream;
  std::uint64_t lengthFrames;
  int rateHz;
  TrackRenderSettings settings;
  FrameShape shape;
  FrameClock frameClock;
  analysis::EngineAnalysisSource source;
  std::chrono::nanoseconds playStart{};
  std::int64_t passesDone = 0;
  std::unique_ptr<analysis::VisualSession> session;
  render::LoudnessMeter meter;
  float loudnessLevel = 0.0f;  // measured after each frame, shown by the next
  std::unique_ptr<FramePipeline> pipeline;
  bool ran = false;
};

std::unique_ptr<TrackRenderer> TrackRenderer::start(audio::Engine& engine, audio::Handle stream,
                                                    std::uint64_t lengthFrames, int rateHz,
                                                    const TrackRenderSettings& settings,
                                                    VideoWriter& writer, TrackAudio& audio,
                                                    std::string* error) {
  std::unique_ptr<TrackRenderer> renderer(new TrackRenderer);
  renderer->impl_ = std::make_unique<Impl>(engine, stream, lengthFrames, rateHz, settings);
  Impl& impl = *renderer->impl_;

  PipelineSettings pipeline;
  pipeline.drawingThreads = settings.drawingThreads;
  DrawingSettings& drawing = pipeline.drawing;
  drawing.widthPx = settings.widthPx;
  drawing.heightPx = settings.heightPx;
  drawing.samples = settings.samples;
  drawing.overlay = settings.overlay;
  drawing.background = settings.look.background;
  drawing.glowStrength = settings.look.glow;
  drawing.glowRadiusPx = settings.look.glowRadius * impl.shape.pixelsPerUnit;
  drawing.format = settings.format;
  // Lines one pixel wide are the live window's own (GL's lines); any other width is drawn as
  // rectangles.
  const float linePx = linePixelsFor(impl.shape, settings.lineWidthAt720pPx);
  drawing.lineWidthUnits = linePx == 1.0f ? 0.0f : linePx / impl.shape.pixelsPerUnit;
  drawing.pixelsPerUnit = impl.shape.pixelsPerUnit;
  drawing.prepareContext = [settings, shape = impl.shape] {
    render::applyPixelProjection(settings.widthPx, settings.heightPx, shape.frameWidth,
                                 shape.frameHeight);
  };
  // A clip's audio: from the sample the first frame's audio starts at to the last frame's end.
  {
    const std::int64_t first = renderer->firstFrame();
    const std::int64_t end = renderer->endFrame();
    const auto fps = static_cast<std::uint64_t>(settings.fps);
    const auto rate = static_cast<std::uint64_t>(rateHz);
    const auto audioAt = [&](std::int64_t k) { return (static_cast<std::uint64_t>(k) * rate + fps - 1) / fps; };
    if (first > 0 || end < renderer->trackFrames()) audio.clip(audioAt(first), audioAt(end));
  }
  impl.pipeline = FramePipeline::start(pipeline, writer, audio, error);
  if (!impl.pipeline) return *error = "cannot draw offscreen: " + *error, nullptr;

  // Playback starts now on the manual clock; every later time is counted from here.
  if (!engine.channelPlay(stream, false)) {
    return *error = audio::errorText(engine.errorGetCode()), nullptr;
  }
  impl.playStart = engine.manualClockNow();
  // A pass's pause is where its time passes: the clock moves on to the pass's own moment.
  impl.session = std::make_unique<analysis::VisualSession>(
      impl.source, [&impl](std::chrono::nanoseconds) {
        impl.advanceTo(impl.frameClock.passTime(impl.passesDone));
      });
  return renderer;
}

TrackRenderer::~TrackRenderer() = default;

std::int64_t TrackRenderer::firstFrame() const {
  return std::min(impl_->frameClock.frameAtOrAfterMs(impl_->settings.clipStartMs), trackFrames());
}

std::int64_t TrackRenderer::endFrame() const {
  const std::int64_t all = trackFrames();
  if (impl_->settings.clipDurationMs < 0) return all;
  return std::clamp(impl_->frameClock.frameAtOrAfterMs(impl_->settings.clipStartMs +
                                                       impl_->settings.clipDurationMs),
                    firstFrame(), all);
}

std::int64_t TrackRenderer::trackFrames() const {
  return impl_->frameClock.framesFor(impl_->lengthFrames, impl_->rateHz);
}

std::int64_t TrackRenderer::frames() const { return endFrame() - firstFrame(); }

const std::string& TrackRenderer::renderer() const { return impl_->pipeline->renderer(); }

TrackRenderer::End TrackRenderer::run(const Progress& progress, std::string* error) {
  Impl& impl = *impl_;
  if (impl.ran) return *error = "the track has been rendered already", End::kFailed;
  impl.ran = true;
  const std::int64_t first = firstFrame();
  const std::int64_t end = endFrame();
  const auto fps = static_cast<std::int64_t>(impl.settings.fps);
  const auto rateHz = static_cast<std::int64_t>(impl.rateHz);
  render::FigureRecording unseen;  // the frames before a clip: composed, never drawn
  for (std::int64_t k = 0; k < end; ++k) {
    StageTimer timer;
    for (const std::int64_t due = impl.frameClock.passesBy(k); impl.passesDone < due;) {
      ++impl.passesDone;
      impl.session->analysis.runPass();
    }
    impl.advanceTo(impl.frameClock.frameTime(k));
    timer.lap(&times_.analysis);

    const bool shown = k >= first;
    render::FigureRecording* recording = shown ? impl.pipeline->nextRecording() : &unseen;
    if (recording == nullptr) break;  // a stage failed; finish() says why
    if (!shown) unseen.clear();
    timer.lap(&times_.waiting);
    impl.session->composeFrame(
        *recording,
        {static_cast<int>(impl.frameClock.frameMs(k)), impl.loudnessLevel, impl.settings.figureGain},
        impl.shape.frameWidth, impl.shape.frameHeight, impl.settings.look);
    impl.loudnessLevel =
        render::measureLoudness(impl.meter, [&impl](float* levels, float lengthSeconds) {
          return impl.engine.channelGetLevelEx(impl.stream, levels, lengthSeconds, audio::kLevelRms);
        });
    timer.lap(&times_.composition);
    if (!shown) continue;
    FrameLyrics lyrics;
    if (impl.settings.lyrics && !impl.settings.lyrics->frame(k, &lyrics, error)) {
      return End::kFailed;  // the pipeline stops its threads as the renderer goes
    }
    if (impl.settings.progressStrip && !impl.settings.progressStrip->frame(k, &lyrics, error)) {
      return End::kFailed;
    }
    // The audio up to the next frame's moment goes in with this frame.
    impl.pipeline->submit(static_cast<std::uint64_t>(((k + 1) * rateHz + fps - 1) / fps),
                          std::move(lyrics));
    if (progress && !progress(k + 1 - first)) {
      times_.pipeline = impl.pipeline->times();
      return End::kStopped;
    }
  }
  const bool ok = impl.pipeline->finish(error);
  times_.pipeline = impl.pipeline->times();
  return ok ? End::kDone : End::kFailed;
}

}  // namespace video
