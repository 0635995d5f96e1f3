#include "audio/offline_decoder.h"

#include <algorithm>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/length_probe.h"
#include "audio/media_input.h"

namespace audio {

int OfflineDecoder::open(const std::filesystem::path& path, std::unique_ptr<OfflineDecoder>* out) {
  // The same steps as a stream's creation and its decoder thread, so that the same files fail
  // with the same codes and the same frames come out.
  std::shared_ptr<AudioFile> file;
  if (const int opened = AudioFile::open(path, &file); opened != kOk) return opened;
  std::unique_ptr<MediaInput> probe;
  if (const int opened = MediaInput::open(file, &probe); opened != kOk) return opened;
  std::unique_ptr<OfflineDecoder> decoder(new OfflineDecoder);
  decoder->rateHz_ = probe->rateHz();
  decoder->channels_ = probe->channels();
  decoder->lengthFrames_ = probeLengthFrames(*probe);
  probe.reset();
  // A stream whose decoder cannot open plays silence for its length: so does this one.
  std::unique_ptr<MediaInput> input;
  if (MediaInput::open(file, &input) == kOk) AudioDecoder::open(std::move(input), &decoder->decoder_);
  *out = std::move(decoder);
  return kOk;
}

OfflineDecoder::~OfflineDecoder() = default;

bool OfflineDecoder::next(std::vector<float>* mono, std::uint64_t* frames) {
  *frames = 0;
  std::uint64_t chunkFrames = 0;
  while (decoder_ && deliveredFrames_ < lengthFrames_) {
    if (decoder_->next(&chunk_, &chunkFrames) != AudioDecoder::Result::kFrames) break;
    const std::uint64_t count = std::min(chunkFrames, lengthFrames_ - deliveredFrames_);
    mono->resize(count);
    const int channels = channels_;
    const auto divisor = static_cast<float>(channels);
    const float* frame = chunk_.data();
    for (std::uint64_t f = 0; f < count; ++f, frame += channels) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += frame[c];
      (*mono)[f] = sum / divisor;
    }
    deliveredFrames_ += count;
    *frames = count;
    return true;
  }
  decoder_.reset();
  return false;
}

}  // namespace audio
