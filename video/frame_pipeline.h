#pragma once
// Frames drawn side by side: the composing thread records each frame's figure calls and hands
// the recording on; N drawing threads, each with its own drawer (video/frame_drawer.h), replay
// a frame into the encoder's format; one encoding thread writes the frames in their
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
#include "video/frame_drawer.h"
#include "video/track_audio.h"
#include "video/video_writer.h"

namespace video {

struct PipelineSettings {
  DrawingSettings drawing;  // each drawing thread makes its drawer from these
  int drawingThreads = 1;   // 1..64; 1 draws every frame on one thread
};

// Time spent in each stage, summed over the threads that run it.
struct PipelineTimes {
  DrawingTimes drawing;  // the drawing threads
  StageTime encoding;    // the encoding thread: video and audio encoders, muxer (the video
                         // encoder's own threads not counted)
};

class FramePipeline {
 public:
  // Starts the drawing threads (each makes its drawer) and the encoding thread. writer and
  // audio are used only by the encoding thread from now on, until finish(). nullptr with
  // *error set when a drawer cannot be made.
  static std::unique_ptr<FramePipeline> start(const PipelineSettings& settings,
                                              VideoWriter& writer, TrackAudio& audio,
                                              std::string* error);
  ~FramePipeline();  // stops every thread; an unfinished file stays unfinished
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The recording for the next frame, empty, for the composing thread to fill; waits while
  // every slot is in flight. nullptr once a stage has failed (finish() says why).
  render::FigureRecording* nextRecording();

  // Hands the frame filled through nextRecording() on, with the lyrics drawn over it; the
  // audio up to audioFrameTarget frames in all goes into the file with it.
  void submit(std::uint64_t audioFrameTarget, FrameLyrics lyrics = {});

  // Waits for every submitted frame to be written, feeds the rest of the audio and finishes
  // the file. false with *error set if any stage failed.
  bool finish(std::string* error);

  // Valid after finish().
  const PipelineTimes& times() const { return times_; }
  // What draws, from the first drawer.
  const std::string& renderer() const { return renderer_; }

 private:
  enum class SlotState { kFree, kFilling, kComposed, kDrawing, kDrawn };
  struct Slot {
    render::FigureRecording recording;
    ConvertedFrame converted;
    FrameLyrics lyrics;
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
  int drawersReady_ = 0;          // guarded: drawing threads with their drawer made
  bool closing_ = false;          // guarded: no more frames will come
  bool failed_ = false;           // guarded
  std::string error_;             // guarded
  std::string renderer_;          // guarded until start() returns
  PipelineTimes times_;           // guarded: each thread adds its own sums at its end
  std::vector<std::thread> drawing_;
  std::thread encoding_;
};

}  // namespace video
