#include "video/track_loudness.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/track_file.h"

namespace video {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

IntegratedLoudness::IntegratedLoudness(int rateHz, int channels)
    : channels_(std::max(1, channels)),
      blockFrames_(static_cast<std::uint64_t>(rateHz) * 4 / 10),
      stepFrames_(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rateHz) / 10)) {
  // BS.1770's two stages, their analogue prototypes taken to this rate (the published 48 kHz
  // coefficients are these at 48 kHz).
  const double rate = rateHz;
  {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
              (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
              (1.0 - k / q + k * k) / a0, {}, {}};
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, {}, {}};
  }
  for (Biquad* filter : {&shelf_, &highPass_}) {
    filter->z1.assign(channels_, 0.0);
    filter->z2.assign(channels_, 0.0);
  }
}

void IntegratedLoudness::add(const float* interleaved, std::uint64_t frames) {
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels_; ++c) {
      double x = interleaved[f * channels_ + c];
      for (Biquad* s : {&shelf_, &highPass_}) {
        // Transposed direct form II.
        const double y = s->b0 * x + s->z1[c];
        s->z1[c] = s->b1 * x - s->a1 * y + s->z2[c];
        s->z2[c] = s->b2 * x - s->a2 * y;
        x = y;
      }
      // Channels beyond the fifth (and the LFE) are not weighted apart here: all count once.
      energy_ += x * x;
    }
    if (++inStep_ == stepFrames_) {
      stepEnergy_.push_back(energy_ / static_cast<double>(stepFrames_));
      energy_ = 0;
      inStep_ = 0;
    }
  }
}

std::optional<double> IntegratedLoudness::lufs() const {
  // Blocks of four steps, a step apart: 400 ms overlapping by 75 %.
  const std::size_t steps = static_cast<std::size_t>(blockFrames_ / stepFrames_);
  std::vector<double> blocks;
  for (std::size_t i = 0; i + steps <= stepEnergy_.size(); ++i) {
    double sum = 0;
    for (std::size_t j = 0; j < steps; ++j) sum += stepEnergy_[i + j];
    blocks.push_back(sum / static_cast<double>(steps));
  }
  const auto loudness = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
  const auto gatedMean = [&](double gate) {
    double sum = 0;
    std::size_t count = 0;
    for (const double block : blocks) {
      if (block > 0 && loudness(block) > gate) {
        sum += block;
        ++count;
      }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double absolute = gatedMean(-70.0);
  if (absolute <= 0) return std::nullopt;
  const double relative = gatedMean(loudness(absolute) - 10.0);
  return loudness(relative > 0 ? relative : absolute);
}

std::optional<double> measureTrackLoudness(const std::filesystem::path& path) {
  std::unique_ptr<audio::TrackFile> track;
  std::unique_ptr<audio::AudioDecoder> decoder;
  if (audio::TrackFile::open(path, &track) != audio::kOk) return std::nullopt;
  if (track->openDecoder(&decoder) != audio::kOk) return std::nullopt;
  audio::TrackFrames frames(std::move(decoder), track->channels(), track->lengthFrames());
  IntegratedLoudness meter(track->rateHz(), track->channels());
  std::vector<float> samples;
  std::uint64_t count = 0;
  while (frames.next(&samples, &count, false)) meter.add(samples.data(), count);
  return meter.lufs();
}

}  // namespace video
