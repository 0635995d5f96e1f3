#include "audio/offline_decoder.h"

#include <algorithm>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/length_probe.h"
#include "audio/media_input.h"

namespace audio {

namespace {

// Each frame's channels summed in channel order from 0.0f and divided by their count, as the
// sample ring mixes them for the spectrum; a fixed count lets the loop use vector instructions.
template <int kChannels>
void mixToMono(const float* interleaved, std::uint64_t frames, int channels, float* mono) {
  const int ch = kChannels > 0 ? kChannels : channels;
  const auto divisor = static_cast<float>(ch);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const float* frame = interleaved + f * static_cast<std::uint64_t>(ch);
    float sum = 0.0f;
    for (int c = 0; c < ch; ++c) sum += frame[c];
    mono[f] = sum / divisor;
  }
}

}  // namespace

int OfflineDecoder::open(const std::filesystem::path& path, std::unique_ptr<OfflineDecoder>* out) {
  // The same steps as a stream's creation and its decoder thread, so that the same files fail
  // with the same codes and the same frames come out.
  std::shared_ptr<AudioFile> file;
  if (const int opened = AudioFile::open(path, &file); opened != kOk) return opened;
  std::unique_ptr<MediaInput> probe;
  if (const int opened = MediaInput::open(file, &probe); opened != kOk) return opened;
  // The stream keeps the channel layout for its output; only its allocation can fail.
  if (!probe->channelLayout()) return kErrorMemory;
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
    if (channels_ == 1) {
      mixToMono<1>(chunk_.data(), count, 1, mono->data());
    } else if (channels_ == 2) {
      mixToMono<2>(chunk_.data(), count, 2, mono->data());
    } else {
      mixToMono<0>(chunk_.data(), count, channels_, mono->data());
    }
    deliveredFrames_ += count;
    *frames = count;
    return true;
  }
  decoder_.reset();
  return false;
}

}  // namespace audio
