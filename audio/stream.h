#pragma once
// One open file: its exact length, the decoder thread that keeps the sample ring filled ahead
// of the output, and the reads around the playing position.
//
// Its engine owns it and deletes it when the engine is destroyed; shutdown() releases its
// buffers once no caller is inside it, and the object stays valid for late callers until then.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "audio/channel.h"
#include "audio/playback.h"

namespace audio {

class TrackFile;
class SampleRing;

class Stream final : public Channel {
 public:
  // Opens and measures the file, then starts decoding ahead (paced by device). Returns kOk and
  // sets *out, or an engine error code. Main thread or any, one at a time per engine.
  static int create(const std::filesystem::path& path, OutputDevice* device, Stream** out);
  // The same for a track opened already, which others may share (its decoders are its users'
  // own).
  static int create(std::shared_ptr<const TrackFile> track, OutputDevice* device, Stream** out);
  // Defined where TrackFile is complete. After shutdown() (the decoder thread has ended).
  ~Stream() override;

  int rateHz() const override { return rateHz_; }
  int channels() const override { return channels_; }
  std::uint64_t lengthFrames() const override { return lengthFrames_; }

  // Callers bracket every use with enter()/leave(); enter() fails once shutdown has begun and
  // waits while a restart swaps the buffers.
  bool enter() override;
  void leave() override;

  // Starts playback. Once playing, restart=false keeps playing where it is and restart=true
  // starts again from the first frame. The caller is inside (enter()). Returns an error code.
  int play(bool restart) override;

  // Pause keeps the output and its buffered sound (resumed by play(false)); a seek starts the
  // decoder and the output again at the frame, paused if it was. The volume is kept for every
  // output the stream opens. The caller is inside; play, pause and seeks one at a time.
  int pause() override;
  int setPositionFrames(std::uint64_t frame) override;
  int setVolume(float volume) override;
  float volume() const override;
  float maxVolume() const override;
  int activity() override;

  // next's first frame follows this stream's last one in the same server stream, when their
  // rates and speakers match and the output can (else next starts a stream of its own when
  // played); next's play() then goes on in that stream. nullptr: no next. kErrorNotAvailable
  // when the formats differ, kErrorBadArgument for a capture, this stream, or one playing.
  // The links are made, followed and ended under the engine's lifecycle mutex only.
  int setNext(Channel* next) override;

  // The frame being heard: 0 before play, monotonic, lengthFrames() once the last decodable
  // frame has been heard. On the manual clock it first waits for the decoder to get there.
  std::uint64_t positionFrames() override;
  // The window centred on the position.
  std::int64_t spectrumFirstFrame(std::uint64_t positionFrames, int windowFrames) const override {
    return static_cast<std::int64_t>(positionFrames) - windowFrames / 2;
  }

  // The output's glitches so far (none before play).
  OutputGlitches outputGlitches() override;

  // Copies frames [firstFrame, firstFrame + frames) (interleaved, 0 outside the decoded stream).
  // On the manual clock it waits until the decoder has produced them or has ended.
  void readFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) override;
  // The same frames with their channels averaged: out holds one float per frame.
  void readMonoFrames(std::int64_t firstFrame, std::uint64_t frames, float* out) override;

  // Stops playback and decoding and frees the buffers. Waits for callers inside to leave.
  void shutdown() override;

  // For tests: the frames the decoder produced (before clipping to the length), and whether it
  // has finished.
  std::uint64_t decodedFrames() const { return decodedFrames_.load(); }
  bool decodingDone() const { return decodeDone_.load(); }
  bool decodeStats(DecodeStats* stats) const override;

 private:
  Stream() = default;
  void startDecoder();
  void waitForDecoderExit();
  void decodeLoop();
  int startPlayback();
  PlaybackSource playbackSource() const;
  // Hands the next stream to the output (setNext), or ends the link on both sides.
  void offerNext();
  void dropNext();
  // What the output reports of the volume (the mixer's) becomes the volume the next output
  // opens at. Under playMutex_.
  void keepReportedVolume();
  void stopDecoderAndPlayback(std::unique_ptr<Playback>* keepPlayback = nullptr);
  // Stops decoding and the output and starts decoding again at frame. keepPlayback and
  // keepRing, when given, take the old output and its ring instead of stopping and freeing
  // them (the caller stops the output once a new one runs).
  void restartAt(std::uint64_t frame, std::unique_ptr<Playback>* keepPlayback = nullptr,
                 std::unique_ptr<SampleRing>* keepRing = nullptr);
  std::uint64_t consumedFrames();
  std::chrono::nanoseconds framesDuration(std::uint64_t frames) const;
  void waitForDecodedWindow(std::int64_t firstFrame, std::uint64_t frames);
  void waitForDecoded(std::uint64_t frames);
  void notifyReaders();
  // The decoder's one wait: on the manual clock until it reaches until (or a stream starts or
  // stops: epoch), in real time for realTimeWait or until wakeDecoder().
  void waitForRoom(std::uint64_t epoch, std::chrono::nanoseconds until,
                   std::chrono::nanoseconds realTimeWait);
  // Something the decoder waits for changed: a stop, a start, a resume.
  void wakeDecoder();

  int rateHz_ = 0;
  int channels_ = 0;
  std::uint64_t lengthFrames_ = 0;
  std::shared_ptr<const AVChannelLayout> layout_;  // the file's, for the output's speakers
  std::string title_;  // the file's, for the output's name of the stream
  std::uint64_t aheadFrames_ = 0;  // how far the decoder may run ahead of the output
  std::uint64_t refillFrames_ = 1;  // manual clock: room a full decoder waits for
  OutputDevice* device_ = nullptr;
  ManualClock* clock_ = nullptr;  // the manual clock, nullptr in real time
  bool manual_ = false;
  std::shared_ptr<const TrackFile> track_;
  std::unique_ptr<SampleRing> ring_;
  std::mutex decoderMutex_;  // the decoder thread's exit, for stop and restart to wait on
  std::condition_variable decoderExited_;
  bool decoderRunning_ = false;

  std::mutex playMutex_;                 // play() against shutdown()
  std::unique_ptr<Playback> playbackOwner_;
  std::atomic<Playback*> playback_{nullptr};
  // The stream that follows this one in its server stream, and the one this follows.
  Stream* next_ = nullptr;
  Stream* previous_ = nullptr;
  // Frames of this stream the output of the one before has handed to the server.
  std::atomic<std::uint64_t> fedFrames_{0};

  std::atomic<bool> paused_{false};
  std::atomic<float> volume_{-1.0f};  // negative until set: the server's own

  std::atomic<bool> closing_{false};
  std::atomic<bool> restarting_{false};
  std::atomic<int> callers_{0};
  std::atomic<bool> stopDecoder_{false};
  std::atomic<bool> decodeDone_{false};
  std::atomic<std::uint64_t> endFrames_{0};      // frames in the ring when decoding ended
  std::atomic<std::uint64_t> decodedFrames_{0};  // frames the decoder produced, unclipped
  std::atomic<std::uint64_t> lastPosition_{0};

  std::mutex wakeMutex_;  // real time: the decoder's wait, and wakeRequested_
  std::condition_variable decoderWoken_;
  bool wakeRequested_ = false;

  std::mutex decodedMutex_;  // manual clock: readers wait here for the decoder
  std::condition_variable decodedChanged_;
};

}  // namespace audio
