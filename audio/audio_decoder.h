#pragma once
// FFmpeg decoding adapter: packets of a MediaInput in, interleaved float frames at the stream's
// own rate and channel count out (never resampled for the stream's own format).

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace audio {

class MediaInput;

class AudioDecoder {
 public:
  // Returns kOk and sets *out, or kErrorFileFormat / kErrorMemory. Any thread.
  static int open(std::unique_ptr<MediaInput> input, std::unique_ptr<AudioDecoder>* out);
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

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }

 private:
  AudioDecoder() = default;
  bool convert(const AVFrame* frame, std::vector<float>* samples, std::uint64_t* frames);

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
  bool packetPending_ = false;  // packet_ holds a packet the decoder has not taken yet
  bool flushing_ = false;  // the demuxer is done; draining the decoder
  Result endResult_ = Result::kEnd;
};

}  // namespace audio
