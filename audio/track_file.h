#pragma once
// The one way a track is opened, for the engine's stream, the offline decoder and the renderer's
// audio: the file opened (a regular file only), its headers probed, its length measured, and
// decoders over inputs of their own. And the one rule for a track that decodes short of its
// length or whose tail is unreadable: its frames are what decodes, then silence up to the
// length, as the engine's playback plays it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct AVChannelLayout;

namespace audio {

class AudioDecoder;
class AudioFile;

class TrackFile {
 public:
  // Opens and measures the file as streamCreateFile does (headers only, no decoding). Returns
  // kOk and sets *out, or the code streamCreateFile sets for this file. Any thread.
  static int open(const std::filesystem::path& path, std::unique_ptr<TrackFile>* out);
  ~TrackFile();
  TrackFile(const TrackFile&) = delete;
  TrackFile& operator=(const TrackFile&) = delete;

  int rateHz() const { return rateHz_; }
  int channels() const { return channels_; }
  // Exactly the frames playback delivers (length_probe.h).
  std::uint64_t lengthFrames() const { return lengthFrames_; }
  // The length its header states (MediaInput::declaredFrames): 0 when none.
  std::uint64_t declaredFrames() const { return declaredFrames_; }
  // Which speaker each channel belongs on; never null.
  const std::shared_ptr<const AVChannelLayout>& layout() const { return layout_; }
  // The title tag, else the file's name: what a mixer shows the track as. Any bytes.
  const std::string& title() const { return title_; }

  // A decoder from the first frame, on an input of its own. Returns kOk and sets *out, or the
  // code the decoder's opening failed with (*out null): a player then plays silence for the
  // length. Any thread; may be called more than once (a restart).
  int openDecoder(std::unique_ptr<AudioDecoder>* out) const;

 private:
  TrackFile() = default;

  std::shared_ptr<AudioFile> file_;
  int rateHz_ = 0;
  int channels_ = 0;
  std::uint64_t lengthFrames_ = 0;
  std::uint64_t declaredFrames_ = 0;
  std::shared_ptr<const AVChannelLayout> layout_;
  std::string title_;
};

// A track's frames in order, interleaved, never past its length. Decoded frames first; once
// the decoder ends short of the length (the file shorter than its headers say, a tail that
// cannot be read, or no decoder at all) silence follows up to the length, so that the frames
// always number exactly lengthFrames, as playback's do. One thread at a time.
class TrackFrames {
 public:
  // decoder may be null (it would not open): the track is then silence for its length.
  TrackFrames(std::unique_ptr<AudioDecoder> decoder, int channels, std::uint64_t lengthFrames);
  ~TrackFrames();
  TrackFrames(const TrackFrames&) = delete;
  TrackFrames& operator=(const TrackFrames&) = delete;

  // The next frames into *interleaved (resized to *frames x channels), *frames > 0. Returns
  // false once lengthFrames have been given. silenceAfterDecoding false: ends when decoding
  // does instead (for tools whose readers count a missing tail as silence themselves).
  bool next(std::vector<float>* interleaved, std::uint64_t* frames, bool silenceAfterDecoding = true);

  std::uint64_t deliveredFrames() const { return deliveredFrames_; }
  // Frames of the length that did not decode and were (or would be) given as silence.
  std::uint64_t silentFrames() const { return lengthFrames_ - decodedFrames_; }
  std::uint64_t decodedFrames() const { return decodedFrames_; }
  // The decoder's damaged packets (AudioDecoder::damagedPackets) so far, kept once it ends.
  std::uint64_t damagedPackets() const;

 private:
  std::unique_ptr<AudioDecoder> decoder_;
  std::uint64_t channels_;
  std::uint64_t lengthFrames_;
  std::uint64_t deliveredFrames_ = 0;
  std::uint64_t decodedFrames_ = 0;  // of deliveredFrames_, those decoded
  std::uint64_t endedDamagedPackets_ = 0;  // the decoder's count when it was let go
  void endDecoder();
};

}  // namespace audio
