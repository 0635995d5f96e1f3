#pragma once
// A track's frames, one after another: the analysis passes due by each frame's moment on the
// manual clock, the frame's composition, its drawing on the pipeline's drawing threads and the
// audio that goes with it, until the track's end. The host keeps the files, the messages and
// the progress; this keeps the timing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/engine.h"
#include "render/look.h"
#include "video/frame_pipeline.h"
#include "video/lyrics_text.h"
#include "video/progress_strip.h"
#include "video/stage_time.h"
#include "video/track_audio.h"
#include "video/video_writer.h"

namespace video {

struct TrackRenderSettings {
  int widthPx = 1280;      // the frame, as for the writer
  int heightPx = 720;
  int fps = 60;            // 1..1000
  int samples = 0;         // multisampling, as for OffscreenGl
  float lineWidthAt720pPx = 1.0f;  // the figures' lines, in pixels at 720p (video/frame_shape.h);
                                   // 1 at 720p: the live window's own one-pixel lines
  int drawingThreads = 1;  // drawing contexts side by side; the pixels do not depend on it
  const FrameOverlay* overlay = nullptr;  // a background and title, or none; outlives the run
  float figureGain = 1.0f;  // the figures' level (render::FrameInputs::gain)
  render::Look look;       // the figures' colours, which are drawn, the background colour
  FrameFormat format = FrameFormat::kYuv420;  // as the writer encodes it
  // The lyrics drawn over the figures, or none; the composing thread uses it, the host owns it.
  LyricTrack* lyrics = nullptr;
  // How far the track has played, drawn with the lyrics, or none; used and owned alike.
  ProgressTrack* progressStrip = nullptr;
  // A clip: the frames from the one at or after clipStartMs for clipDurationMs (-1: to the
  // track's end). The frames before it are composed but not drawn, so the figures move in the
  // clip's first frame as in the whole track's.
  std::int64_t clipStartMs = 0;
  std::int64_t clipDurationMs = -1;
};

// Time spent in each stage of a render. The drawing stages are summed over the drawing
// threads, encoding runs on its own thread: beside each other, they overlap.
struct StageTimes {
  StageTime analysis;     // passes and clock, composing thread
  StageTime composition;  // the figures' calls and the loudness, composing thread
  StageTime waiting;      // the composing thread waiting for a free frame
  PipelineTimes pipeline;
};


class TrackRenderer {
 public:
  enum class End { kDone, kStopped, kFailed };
  // Called after each frame with the frames done so far; returning false stops the render.
  using Progress = std::function<bool(std::int64_t framesDone)>;

  // stream: the track on engine's silent device under its manual clock, not yet playing;
  // lengthFrames: its length at rateHz. The engine, writer and audio must outlive the renderer.
  // nullptr with *error set when the drawing contexts or the playback cannot start.
  static std::unique_ptr<TrackRenderer> start(audio::Engine& engine, audio::Handle stream,
                                              std::uint64_t lengthFrames,
                                              int rateHz, const TrackRenderSettings& settings,
                                              VideoWriter& writer, TrackAudio& audio,
                                              std::string* error);
  ~TrackRenderer();
  TrackRenderer(const TrackRenderer&) = delete;
  TrackRenderer& operator=(const TrackRenderer&) = delete;

  // The frames written: those of the clip, by default all that cover the track.
  std::int64_t frames() const;
  // The track's frames [firstFrame, endFrame) are written (frame k stands for k / fps s).
  std::int64_t firstFrame() const;
  std::int64_t endFrame() const;

  // Renders every frame in order and finishes the file (kDone), unless progress stops it
  // (kStopped: the file is unfinished) or a stage fails (kFailed, *error set). Once only;
  // the calling thread is the composing thread.
  End run(const Progress& progress, std::string* error);

  // Valid after run().
  const StageTimes& times() const { return times_; }
  // The drawing driver's name.
  const std::string& renderer() const;

 private:
  TrackRenderer() = default;
  std::int64_t trackFrames() const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  StageTimes times_;
};

}  // namespace video
