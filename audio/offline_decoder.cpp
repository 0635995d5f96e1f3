#include "audio/offline_decoder.h"

#include <algorithm>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/mono_mix.h"
#include "audio/track_file.h"

namespace audio {


int OfflineDecoder::open(const std::filesystem::path& path, std::unique_ptr<OfflineDecoder>* out) {
  // The stream's own opening, so that the same files fail with the same codes and the same
  // frames come out.
  std::unique_ptr<TrackFile> track;
  if (const int opened = TrackFile::open(path, &track); opened != kOk) return opened;
  std::unique_ptr<OfflineDecoder> decoder(new OfflineDecoder);
  decoder->rateHz_ = track->rateHz();
  decoder->channels_ = track->channels();
  decoder->lengthFrames_ = track->lengthFrames();
  decoder->declaredFrames_ = track->declaredFrames();
  // A stream whose decoder cannot open plays silence for its length: so does this one.
  std::unique_ptr<AudioDecoder> audio;
  track->openDecoder(&audio);
  decoder->frames_ = std::make_unique<TrackFrames>(std::move(audio), decoder->channels_,
                                                   decoder->lengthFrames_);
  *out = std::move(decoder);
  return kOk;
}

OfflineDecoder::~OfflineDecoder() = default;

std::uint64_t OfflineDecoder::damagedPackets() const { return frames_->damagedPackets(); }
std::uint64_t OfflineDecoder::decodedFrames() const { return frames_->decodedFrames(); }

bool OfflineDecoder::next(std::vector<float>* mono, std::uint64_t* frames) {
  *frames = 0;
  std::uint64_t count = 0;
  // A short track ends here, early: its readers count what is missing as silence.
  if (!frames_->next(&chunk_, &count, /*silenceAfterDecoding=*/false)) return false;
  mono->resize(count);
  mixToMono(chunk_.data(), count, channels_, mono->data());
  *frames = count;
  return true;
}

}  // namespace audio
