#include "beat/beat_detector.h"

#include <algorithm>

#include "beat/tuning.h"

namespace beat {

BeatDetector::BeatDetector(AnalysisSource& source, TempoValues& tempoList, BandBeatFlags& flags)
    : source_(&source), tempoList_(&tempoList), flags_(&flags) {
  initialise();
}

void BeatDetector::initialise() {
  // Reserved up front so the per-frame rebuilding never reallocates.
  averageEnergy.reserve(bandCount);
  instantEnergy.reserve(bandCount);
  energyHistory.reserve(bandCount);
  for (int band = 0; band < bandCount; ++band) {
    energyHistory.emplace_back();
    beatTimes.emplace_back();
  }
}

unsigned BeatDetector::process() {
  SpectrumFrame frame;
  return process(source_->readSpectrum(&frame) ? &frame : nullptr);
}

unsigned BeatDetector::process(const SpectrumFrame* frame) {
  // A failed read is processed as silence, at time 0 (silence has no onset to time).
  static constexpr SpectrumFrame kSilence{};
  if (!frame) frame = &kSilence;

  const int valueCount = std::min(sampleCount, kSpectrumValues);
  const std::unique_ptr<float[]> squared = squareSpectrum(frame->magnitudes.data(), valueCount);
  computeBandEnergies(squared.get(), instantEnergy, bandCount, valueCount);
  updateAverages(instantEnergy, energyHistory);
  updateTempo(frame->positionFrames);
  return tempoList_->median();
}

std::unique_ptr<float[]> BeatDetector::squareSpectrum(const float* values, int count) {
  auto squared = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) squared[i] = values[i] * values[i];
  return squared;
}

void BeatDetector::computeBandEnergies(const float* squared, std::vector<float>& energies,
                                       int bands, int count) {
  energies.clear();
  if (bands <= 0) return;
  energies.resize(static_cast<std::size_t>(bands), 0.0f);  // within the reserved room
  const float scale = static_cast<float>(bands) / static_cast<float>(count);
  float* sums = energies.data();
  // Every band's sum takes its terms in the same order as a loop over that band alone would,
  // so the result is the same to the bit; running the bands side by side only lets their
  // independent additions overlap (and use vector lanes) instead of waiting on one another.
  const int fullBands = std::min(bands, count / bands);  // bands whose values all exist
  for (int k = 0; k < bands; ++k) {
    const float* term = squared + k;
    for (int band = 0; band < fullBands; ++band) {
      sums[band] = scale * term[bands * band] + sums[band];
    }
  }
  for (int band = fullBands; band < bands; ++band) {
    for (int k = bands * band; k < bands * (band + 1) && k < count; ++k) {
      sums[band] = scale * squared[k] + sums[band];
    }
  }
}

void BeatDetector::updateAverages(const std::vector<float>& instant,
                                  std::vector<std::vector<float>>& histories) {
  averageEnergy.clear();
  for (std::size_t band = 0; band < instant.size(); ++band) {
    averageEnergy.push_back(pushHistory(static_cast<int>(band), histories));
  }
}

float BeatDetector::pushHistory(int band, std::vector<std::vector<float>>& histories) {
  std::vector<float>& history = histories[band];
  history.push_back(instantEnergy[band]);
  if (history.size() > static_cast<std::size_t>(historyLength)) history.erase(history.begin());
  float sum = 0.0f;
  for (const float energy : history) sum += energy;
  // One more than the entry count, as tuned: 22 once the history is full.
  return sum / static_cast<float>(history.size() + 1);
}

float BeatDetector::isBeat(int band) const {
  return instantEnergy[band] > beatSensitivity * averageEnergy[band] ? 1.0f : 0.0f;
}

void BeatDetector::updateTempo(std::uint64_t positionFrames) {
  if (!flags_->bandBeatFlagsReady) {
    flags_->bandBeatActive.fill(false);
    flags_->bandBeatFlagsReady = true;
  }
  const auto windowMs = static_cast<std::uint32_t>(beatWindowMs);
  for (int band = 0; band < bandCount; ++band) {
    std::queue<unsigned>& onsets = beatTimes[band];
    if (isBeat(band) != 0.0f) {
      if (!flags_->bandBeatActive[band]) {
        flags_->bandBeatActive[band] = true;
        const std::uint32_t timeMs = onsetTimeMs(positionFrames);
        onsets.push(timeMs);
        // Unsigned differences: an onset earlier than the queued ones drops all of them.
        while (!onsets.empty() && timeMs - onsets.front() > windowMs) onsets.pop();
      }
    } else {
      flags_->bandBeatActive[band] = false;
    }

    if (onsets.size() < 2) continue;
    const std::uint32_t spanMs = onsets.back() - onsets.front();
    const std::uint32_t gapMs = spanMs / static_cast<std::uint32_t>(onsets.size() - 1);
    // Onsets within one millisecond give no tempo.
    if (gapMs == 0) continue;
    const std::uint32_t bpm = 60000u / gapMs;
    if (static_cast<float>(bpm) < 200.0f) tempoList_->append(bpm);
  }
}

std::uint32_t BeatDetector::onsetTimeMs(std::uint64_t positionFrames) {
  // The same double as bytes / (rate x channels x 2) gives: both quotients of exact integers
  // are the same number, rounded once.
  const double ms =
      static_cast<double>(positionFrames) / static_cast<double>(source_->rateHz()) * 1000.0;
  // A failed conversion (a rate of 0: infinite or NaN) counts as time 0.
  if (!(ms >= 0.0) || ms >= 18446744073709551616.0) return 0;
  // Milliseconds wrap at 2^32 (49 days); the unsigned differences above allow for it.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace beat
