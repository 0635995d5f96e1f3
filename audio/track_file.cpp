#include "audio/track_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/length_probe.h"
#include "audio/media_input.h"

namespace audio {

namespace {

// Silence is handed on in runs of this many frames: small, and the writers take any count.
constexpr std::uint64_t kSilenceRunFrames = 4096;

// The container's title, else the audio stream's (Vorbis comments, ID3 and MP4 tags alike).
std::string titleTag(MediaInput& input) {
  const AVDictionaryEntry* entry = av_dict_get(input.format()->metadata, "title", nullptr, 0);
  if (!entry) entry = av_dict_get(input.stream()->metadata, "title", nullptr, 0);
  return entry && entry->value ? entry->value : "";
}

}  // namespace

int TrackFile::open(const std::filesystem::path& path, std::unique_ptr<TrackFile>* out) {
  std::shared_ptr<AudioFile> file;
  if (const int opened = AudioFile::open(path, &file); opened != kOk) return opened;
  std::unique_ptr<MediaInput> probe;
  if (const int opened = MediaInput::open(file, &probe); opened != kOk) return opened;
  std::shared_ptr<const AVChannelLayout> layout = probe->channelLayout();
  if (!layout) return kErrorMemory;  // only its allocation can fail
  std::unique_ptr<TrackFile> track(new TrackFile);
  track->rateHz_ = probe->rateHz();
  track->channels_ = probe->channels();
  track->layout_ = std::move(layout);
  track->title_ = titleTag(*probe);
  if (track->title_.empty()) track->title_ = path.filename().string();
  // The length probe consumes the probe's packets: decoders get inputs of their own.
  track->declaredFrames_ = probe->declaredFrames();
  track->lengthFrames_ = probeLengthFrames(*probe);
  track->file_ = std::move(file);
  *out = std::move(track);
  return kOk;
}

TrackFile::~TrackFile() = default;

int TrackFile::openDecoder(std::unique_ptr<AudioDecoder>* out) const {
  out->reset();
  std::unique_ptr<MediaInput> input;
  if (const int opened = MediaInput::open(file_, &input); opened != kOk) return opened;
  return AudioDecoder::open(std::move(input), out);
}

TrackFrames::TrackFrames(std::unique_ptr<AudioDecoder> decoder, int channels,
                         std::uint64_t lengthFrames)
    : decoder_(std::move(decoder)),
      channels_(static_cast<std::uint64_t>(channels)),
      lengthFrames_(lengthFrames) {}

TrackFrames::~TrackFrames() = default;

void TrackFrames::endDecoder() {
  if (decoder_) endedDamagedPackets_ = decoder_->damagedPackets();
  decoder_.reset();
}

std::uint64_t TrackFrames::damagedPackets() const {
  return decoder_ ? decoder_->damagedPackets() : endedDamagedPackets_;
}

bool TrackFrames::next(std::vector<float>* interleaved, std::uint64_t* frames,
                       bool silenceAfterDecoding) {
  *frames = 0;
  if (deliveredFrames_ >= lengthFrames_) return false;
  std::uint64_t decoded = 0;
  // An unreadable rest ends decoding as its end does: the frames before it stay.
  while (decoder_ && decoder_->next(interleaved, &decoded) == AudioDecoder::Result::kFrames) {
    const std::uint64_t count = std::min(decoded, lengthFrames_ - deliveredFrames_);
    interleaved->resize(count * channels_);
    deliveredFrames_ += count;
    decodedFrames_ += count;
    *frames = count;
    if (deliveredFrames_ == lengthFrames_) endDecoder();  // frames past the length never go on
    return true;
  }
  endDecoder();
  if (!silenceAfterDecoding) return false;
  const std::uint64_t count = std::min(kSilenceRunFrames, lengthFrames_ - deliveredFrames_);
  interleaved->assign(count * channels_, 0.0f);
  deliveredFrames_ += count;
  *frames = count;
  return true;
}

}  // namespace audio
