#pragma once
// The one mono mix: each frame's channels summed in channel order from 0.0f, then divided by
// their count. The spectrum reads the ring through it and the offline decoder mixes its chunks
// through it, so both give the same floats bit for bit.

#include <atomic>
#include <cstdint>

namespace audio {

namespace mono_mix_detail {

inline float sampleAt(const float* sample) { return *sample; }
// The ring's slots: loaded with acquire, as the ring's writer stores them with release.
inline float sampleAt(const std::atomic<float>* sample) {
  return sample->load(std::memory_order_acquire);
}

template <int kChannels, class Sample>
void mixFrames(const Sample* interleaved, std::uint64_t frames, int channels, float* mono) {
  const int ch = kChannels > 0 ? kChannels : channels;
  const auto divisor = static_cast<float>(ch);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const Sample* frame = interleaved + f * static_cast<std::uint64_t>(ch);
    float sum = 0.0f;
    for (int c = 0; c < ch; ++c) sum += sampleAt(frame + c);
    mono[f] = sum / divisor;
  }
}

}  // namespace mono_mix_detail

// mono[f] for frames frames of `channels` interleaved channels (float or the ring's atomic
// slots). Mono and stereo get loops with a fixed channel count (vector instructions for plain
// floats). Any thread; frames x channels additions.
template <class Sample>
void mixToMono(const Sample* interleaved, std::uint64_t frames, int channels, float* mono) {
  if (channels == 1) {
    mono_mix_detail::mixFrames<1>(interleaved, frames, 1, mono);
  } else if (channels == 2) {
    mono_mix_detail::mixFrames<2>(interleaved, frames, 2, mono);
  } else {
    mono_mix_detail::mixFrames<0>(interleaved, frames, channels, mono);
  }
}

}  // namespace audio
