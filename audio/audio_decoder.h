#pragma once
// FFmpeg decoding adapter: packets of a MediaInput in, interleaved float frames at the stream's
// own rate and channel count out (never resampled for the stream's own format).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace audio {

class MediaInput;

// The most bytes one decoded frame of a stream may hold in the decoder's own format: a crafted
// packet cannot make the decoder allocate more, whatever FFmpeg's own cap.
inline constexpr std::size_t kMaxDecodedFrameBytes = 64u << 20;

// Whether a decoded frame of samples x channels x bytesPerSample fits maxBytes (false for a
// count below 1). Checked by the decoder before FFmpeg allocates each frame.
bool decodedFrameFits(std::int64_t samples, std::int64_t channels, std::int64_t bytesPerSample,
                      std::size_t maxBytes);

class AudioDecoder {
 public:
  // Returns kOk and sets *out, or kErrorFileFormat / kErrorMemory. maxFrameBytes: this stream's
  // cap on one decoded frame; a frame beyond it fails to decode and stands in as silence (next).
  // Any thread.
  static int open(std::unique_ptr<MediaInput> input, std::unique_ptr<AudioDecoder>* out,
                  std::size_t maxFrameBytes = kMaxDecodedFrameBytes);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  enum class Result {
    kFrames,      // *frames > 0 frames were stored
    kEnd,         // the file ended normally
    kUnreadable,  // the rest of the file cannot be read
  };
  // Decodes the next frames into *samples (resized to frames x channels). A packet that fails
  // to decode is skipped and stands in as silence of its duration, so later audio stays in
  // time. The decoding thread only.
  Result next(std::vector<float>* samples, std::uint64_t* frames);

  // Goes to frame (counted as next() counts from the first frame): the frames next() gives
  // from here on start there, found by the file's timestamps (the demuxer's seek to a point
  // at or before it, then frames cut to it). When the file cannot seek it decodes its way
  // there from where it stands (frames counted) and returns false. The decoding thread only.
  bool seekTo(std::uint64_t frame);

  // Packets the decoder refused or failed on since opening, and read errors the demuxer
  // skipped: each a damaged stretch of the file.
  std::uint64_t damagedPackets() const;

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }

 private:
  AudioDecoder() = default;
  static int getFrameBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
  bool convert(const AVFrame* frame, std::vector<float>* samples, std::uint64_t* frames);
  // While seeking: false for frames wholly before the target (dropped), else true with the
  // frames before it cut off. timestamp: the frame's, in the stream's time base.
  // countedFrame: the frame's place by count, for a file that could not seek.
  bool cutToSeekFrame(std::int64_t timestamp, std::uint64_t countedFrame, std::vector<float>* samples,
                      std::uint64_t* frames);

  std::unique_ptr<MediaInput> input_;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* converter_ = nullptr;
  int converterFormat_ = -1;
  int converterRateHz_ = 0;
  int converterChannels_ = 0;
  int rateHz_ = 0;
  int channels_ = 0;
  std::size_t maxFrameBytes_ = kMaxDecodedFrameBytes;
  bool packetPending_ = false;  // packet_ holds a packet the decoder has not taken yet
  bool flushing_ = false;  // the demuxer is done; draining the decoder
  bool seeking_ = false;   // frames before seekFrame_ are still to be cut
  bool byTimestamp_ = false;  // the demuxer sought: frames are placed by their timestamps
  std::uint64_t seekFrame_ = 0;
  std::uint64_t countedFrames_ = 0;  // frames converted since opening (before any cut)
  Result endResult_ = Result::kEnd;
  std::uint64_t failedPackets_ = 0;
};

}  // namespace audio
