#pragma once
// Frames drawn side by side: the composing thread records each frame's figure calls and hands
// the recording on; N drawing threads, each with its own offscreen GL context, replay a frame,
// read it back and convert it for the encoder; one encoding thread writes the frames in their
// order, each with the audio that goes up to its end. The composing thread runs ahead of the
// drawing by at most a few frames, so memory stays bounded however long the track.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/figure_recording.h"
#include "render/look.h"
#include "video/frame_overlay.h"
#include "video/track_audio.h"
#include "video/video_writer.h"

namespace video {

struct PipelineSettings {
  int widthPx = 1280;   // the frames' size, as for OffscreenGl
  int heightPx = 720;
  int samples = 0;      // multisampling, as for OffscreenGl
  int drawingThreads = 1;  // 1..64; 1 draws every frame on one context
  // > 0: the recorded lines are drawn as geometry this wide (render/wide_line_sink.h), in the
  // figures' units, on the drawing threads; 0: as GL lines.
  float lineWidthUnits = 0.0f;
  // Called once on each drawing thread with its fresh context current, before any frame:
  // the projection and whatever else the figures expect of the GL state.
  std::function<void()> prepareContext;
  // Drawn under and over the figures of every frame when given; must outlive the pipeline.
  const FrameOverlay* overlay = nullptr;
  // Every frame is cleared to this before anything is drawn.
  render::Rgba background{0.0f, 0.0f, 0.0f, 1.0f};
};

// Thread time spent in each stage, summed over the threads that run it.
struct PipelineTimes {
  std::chrono::steady_clock::duration rasterising{};  // replaying the calls until GL is done
  std::chrono::steady_clock::duration readBack{};     // copying the finished frame out of GL
  std::chrono::steady_clock::duration conversion{};   // RGBA to the encoder's YUV
  std::chrono::steady_clock::duration encoding{};     // video and audio encoders, muxer
  std::chrono::steady_clock::duration waiting{};      // the composing thread waiting for a slot
};

class FramePipeline {
 public:
  // Starts the drawing threads (each makes its context) and the encoding thread. writer and
  // audio are used only by the encoding thread from now on, until finish(). nullptr with
  // *error set when a context cannot be made.
  static std::unique_ptr<FramePipeline> start(const PipelineSettings& settings,
                                              VideoWriter& writer, TrackAudio& audio,
                                              std::string* error);
  ~FramePipeline();  // stops every thread; an unfinished file stays unfinished
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The recording for the next frame, empty, for the composing thread to fill; waits while
  // every slot is in flight. nullptr once a stage has failed (finish() says why).
  render::FigureRecording* nextRecording();

  // Hands the frame filled through nextRecording() on; the audio up to audioFrameTarget
  // frames in all goes into the file with it.
  void submit(std::uint64_t audioFrameTarget);

  // Waits for every submitted frame to be written, feeds the rest of the audio and finishes
  // the file. false with *error set if any stage failed.
  bool finish(std::string* error);

  // Valid after finish().
  const PipelineTimes& times() const { return times_; }
  // The driver's renderer string, from the first drawing context.
  const std::string& renderer() const { return renderer_; }

 private:
  enum class SlotState { kFree, kFilling, kComposed, kDrawing, kDrawn };
  struct Slot {
    render::FigureRecording recording;
    ConvertedFrame converted;
    std::uint64_t audioFrameTarget = 0;
    SlotState state = SlotState::kFree;
  };

  FramePipeline(VideoWriter& writer, TrackAudio& audio, std::size_t slots);
  void draw(const PipelineSettings& settings, int index);
  void encode();
  void failWith(const std::string& error);  // mutex_ held

  VideoWriter& writer_;
  TrackAudio& audio_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;      // guarded: frames handed to nextRecording so far
  std::uint64_t submitted_ = 0;   // guarded: frames submitted
  std::uint64_t takenToDraw_ = 0; // guarded: frames a drawing thread has taken
  std::uint64_t encoded_ = 0;     // guarded: frames written
  int contextsReady_ = 0;         // guarded: drawing threads with their context made
  bool closing_ = false;          // guarded: no more frames will come
  bool failed_ = false;           // guarded
  std::string error_;             // guarded
  std::string renderer_;          // guarded until start() returns
  PipelineTimes times_;           // guarded: each thread adds its own sums at its end
  std::vector<std::thread> drawing_;
  std::thread encoding_;
};

}  // namespace video
