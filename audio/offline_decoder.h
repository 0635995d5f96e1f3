#pragma once
// A file decoded once from start to end, without a device: the frames a stream of the same file
// delivers (the same length, the same samples), mixed to mono as the engine's spectrum reads
// mix them. For tools that analyse a whole file as fast as one core decodes it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace audio {

class TrackFrames;

class OfflineDecoder {
 public:
  // Opens and measures the file as streamCreateFile does. Returns kOk and sets *out, or the
  // error code streamCreateFile would set for this file. Any thread.
  static int open(const std::filesystem::path& path, std::unique_ptr<OfflineDecoder>* out);
  ~OfflineDecoder();
  OfflineDecoder(const OfflineDecoder&) = delete;
  OfflineDecoder& operator=(const OfflineDecoder&) = delete;

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }
  // The stream's length in frames, as channelGetLength reports it (divided by channels x 2).
  std::uint64_t lengthFrames() const { return lengthFrames_; }
  // What the reading met so far, for telling a damaged file: packets that failed (each stood
  // in by silence) or read errors skipped; the frames decoded; the length its header states
  // (0: none). Calling thread only.
  std::uint64_t damagedPackets() const;
  std::uint64_t decodedFrames() const;
  std::uint64_t declaredFrames() const { return declaredFrames_; }

  // The next frames, each the mean of its channels (summed in channel order from 0, then
  // divided by the count, as the engine mixes them). Never goes past lengthFrames(). Returns
  // false once no frame is left; a file that decodes short of its length ends early, as its
  // stream's reads then see silence. Calling thread only; mono is resized to *frames.
  bool next(std::vector<float>* mono, std::uint64_t* frames);

 private:
  OfflineDecoder() = default;

  int rateHz_ = 0;
  int channels_ = 0;
  std::uint64_t lengthFrames_ = 0;
  std::uint64_t declaredFrames_ = 0;
  std::unique_ptr<TrackFrames> frames_;
  std::vector<float> chunk_;
};

}  // namespace audio
