#include "tempo/tempo_estimator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tempo {

namespace {

// 10 ms frames: a 240 BPM beat is 25 of them, and the choice interpolates between lags.
constexpr double kFrameSeconds = 0.01;
// Four beats at the slowest candidate tempo, for the bar term.
constexpr double kLongestLagSeconds = 6.0;
constexpr double kLocalSeconds = 6.0;
// The onset stage reads a spectrum at most every 9 ms of audio: the spectra's 93 ms window
// smears an onset over many 3.3 ms passes anyway, and a third of the passes cost a third.
constexpr std::int64_t kOnsetStepNanoseconds = 9'000'000;
// Half a nanosecond short of the step: a gap of a whole step, whatever the rounding of times
// in seconds, is read, so that for pass periods of whole nanoseconds the spectra read are
// every passesPerSpectrum-th.
constexpr double kOnsetStepSeconds = (static_cast<double>(kOnsetStepNanoseconds) - 0.5) * 1e-9;

// A local reading every second once half the local time constant has gone into the sums.
constexpr std::uint64_t kReadingFrames = 100;
constexpr double kFirstReadingSeconds = 3.0;
// Readings binned by tempo in 1 % steps over the candidates' range.
constexpr double kLowestBpm = 40.0;
constexpr double kHighestBpm = 240.0;
constexpr double kBinRatio = 1.01;
// Fewer readings than these, and the whole file stands for them.
constexpr int kFewestReadings = 2;
// A reading holds the file's tempo within 4 %, the accuracy metric's tolerance.
constexpr int kHoldingBins = 4;

int binOf(double bpm) {
  return static_cast<int>(std::floor(std::log(bpm / kLowestBpm) / std::log(kBinRatio)));
}

// The onset signal of a spectrum at time t rises when the window's middle part reaches an
// onset, a little before the onset itself (measured on click tracks).
constexpr double kOnsetLeadSeconds = -0.0245;

// The high bands' pulse: the first peak of their autocorrelation over its energy above
// kHighPulseFloor, from kShortestHighPulse frames (the spectra's window smears closer onsets
// together) to kLongestHighPulseSeconds. The floor is low: hats under a full mix peaked at
// 0.034 of the energy in the accuracy bench's files; floors of 0.01 to 0.04 read alike there.
constexpr double kLongestHighPulseSeconds = 0.8;
constexpr std::size_t kShortestHighPulse = 5;
constexpr double kHighPulseFloor = 0.03;

}  // namespace

TempoEstimator::TempoEstimator(int spectrumValues)
    : onsets_(spectrumValues, kFrameSeconds),
      tempogram_(kFrameSeconds, kLongestLagSeconds, kLocalSeconds),
      highTempogram_(kFrameSeconds, kLongestHighPulseSeconds, 0.0),
      choice_(kFrameSeconds),
      readingBins_(static_cast<std::size_t>(binOf(kHighestBpm) + 1), 0),
      localShape_(tempogram_.local().size(), 0.0) {
  frames_.reserve(64);
  highFrames_.reserve(64);
}

void TempoEstimator::push(const float* magnitudes, double seconds) {
  if (read_ && seconds - lastReadSeconds_ < kOnsetStepSeconds) return;
  read_ = true;
  lastReadSeconds_ = seconds;
  frames_.clear();
  highFrames_.clear();
  onsets_.push(magnitudes, seconds, frames_, highFrames_);
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const float frame = frames_[i];
    highTempogram_.push(highFrames_[i]);
    tempogram_.push(frame);
    onsetFrames_.push_back(frame);
    if (tempogram_.pushedFrames() % kReadingFrames == 0 &&
        tempogram_.correlatedSeconds() >= kFirstReadingSeconds) {
      takeReading();
    }
  }
}

std::uint64_t TempoEstimator::passesPerSpectrum(std::int64_t passNanoseconds) {
  const std::int64_t period = std::max<std::int64_t>(1, passNanoseconds);
  return static_cast<std::uint64_t>((kOnsetStepNanoseconds + period - 1) / period);
}

void TempoEstimator::takeReading() {
  // A reading in silence counts too: a beat that stops does not hold through the file.
  ++readings_;
  const std::vector<double>& local = tempogram_.local();
  const double bpm = choice_.choose(local);
  if (!(bpm > 0.0)) return;
  ++readingBins_[static_cast<std::size_t>(std::clamp(binOf(bpm), 0, static_cast<int>(readingBins_.size()) - 1))];
  const double energy = local[0];
  for (std::size_t lag = 0; lag < local.size(); ++lag) localShape_[lag] += local[lag] / energy;
}

double TempoEstimator::localBpm() const {
  // More than localSeconds of audio, of which all but the moving mean's lead is in the sums.
  if (static_cast<double>(tempogram_.pushedFrames()) * kFrameSeconds <= kLocalSeconds + 1e-9) return 0.0;
  return choice_.choose(tempogram_.local());
}

double TempoEstimator::tempogramBpm() const {
  return choice_.choose(tempogram_.wholeFile());
}

double TempoEstimator::highPulseSeconds() const {
  const std::vector<double>& ac = highTempogram_.wholeFile();
  if (ac.empty() || !(ac[0] > 0.0)) return 0.0;
  const double floor = kHighPulseFloor * ac[0];
  for (std::size_t lag = kShortestHighPulse; lag + 1 < ac.size(); ++lag) {
    if (ac[lag] > ac[lag - 1] && ac[lag] >= ac[lag + 1] && ac[lag] > floor) {
      return static_cast<double>(lag) * kFrameSeconds;
    }
  }
  return 0.0;
}

double TempoEstimator::wholeFileBpm() const {
  const double bpm = tempogramBpm();
  const double pulse = highPulseSeconds();
  if (!(bpm > 0.0) || !(pulse > 0.0)) return bpm;
  const double pulsesPerBeat = 60.0 / bpm / pulse;
  if (pulsesPerBeat >= kMostHighPulsesPerBeat && 2.0 * bpm <= kHighestBpm) return 2.0 * bpm;
  if (pulsesPerBeat <= kFewestHighPulsesPerBeat && 0.5 * bpm >= kLowestBpm) return 0.5 * bpm;
  return bpm;
}

Steadiness TempoEstimator::steadiness() const {
  Steadiness result;
  result.readings = readings_;
  // The tempogram's choice: the local readings and the rivals are the tempogram's too.
  const double bpm = tempogramBpm();
  if (!(bpm > 0.0)) return result;
  result.dominance = choice_.supportShare(tempogram_.wholeFile(), bpm);
  result.beats = tempogram_.correlatedSeconds() * bpm / 60.0;
  if (readings_ < kFewestReadings) {
    // A file of a few seconds: the whole of it is its one reading.
    result.localDominance = result.dominance;
    result.holding = 1.0;
  } else {
    result.localDominance = choice_.supportShare(localShape_, bpm) *
                            (localShape_[0] / static_cast<double>(readings_));
    const int centre = binOf(bpm);
    int holding = 0;
    for (int bin = std::max(0, centre - kHoldingBins);
         bin <= std::min(centre + kHoldingBins, static_cast<int>(readingBins_.size()) - 1); ++bin) {
      holding += readingBins_[static_cast<std::size_t>(bin)];
    }
    result.holding = static_cast<double>(holding) / static_cast<double>(readings_);
  }
  const std::vector<double>& whole = tempogram_.wholeFile();
  const double chosen = choice_.score(whole, bpm);
  double rival = 0.0;
  for (const double ratio : {2.0, 0.5, 1.5, 2.0 / 3.0, 3.0, 1.0 / 3.0}) {
    for (double r = ratio * 0.97; r <= ratio * 1.03; r *= 1.002) {
      const double other = bpm * r;
      if (other >= kLowestBpm && other <= kHighestBpm) rival = std::max(rival, choice_.score(whole, other));
    }
  }
  result.levelMargin = chosen > 0.0 ? std::clamp(1.0 - rival / chosen, 0.0, 1.0) : 0.0;
  result.energy = tempogram_.correlatedSeconds() > 0.0
                      ? whole[0] / (tempogram_.correlatedSeconds() / kFrameSeconds)
                      : 0.0;
  return result;
}

double TempoEstimator::confidence() const {
  const Steadiness s = steadiness();
  // Each factor is 1 where the music leaves no doubt and falls towards 0 as doubt grows.
  // Their knees were set on the tests' generator and the Ogg recordings of the accuracy
  // bench, so that answers above 0.8 were right 95 % of the time there; noise, tones and
  // speech scored below 0.07.
  // Fewer than three beats say too little to trust.
  const double length = std::min(1.0, s.beats / 3.0);
  // A held tone's onset signal is rounding noise, however regular its pattern.
  const double audible = std::min(1.0, s.energy / 0.1);
  const double dominant = std::min(1.0, s.localDominance / 0.4);
  // A beat level whose double or half scores nearly as well is a guess between them.
  const double level = std::sqrt(std::min(1.0, s.levelMargin / 0.2));
  return std::clamp(length * audible * s.holding * dominant * level, 0.0, 1.0);
}

BeatGrid TempoEstimator::beatGrid() const {
  BeatGrid grid;
  const double bpm = wholeFileBpm();
  if (!steady() || onsetFrames_.empty()) return grid;
  const std::size_t count = onsetFrames_.size();
  // The sum of the onsets turned by their phase at period: its size says how well beats of that
  // period line up with the onsets, its angle where they fall. The first harmonics together, so
  // that a sharp onset pins the period more finely than its fundamental alone does.
  auto phasor = [&](double period, int harmonic) {
    const std::complex<double> step = std::polar(1.0, 2.0 * std::numbers::pi * harmonic * kFrameSeconds / period);
    std::complex<double> turn = std::polar(1.0, std::numbers::pi * harmonic * kFrameSeconds / period);
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      sum += static_cast<double>(onsetFrames_[i]) * turn;
      turn *= step;
      if (i % 1024 == 1023) turn /= std::abs(turn);
    }
    return sum;
  };
  auto fit = [&](double period) {
    double total = 0.0;
    for (int harmonic = 1; harmonic <= 4; ++harmonic) total += std::abs(phasor(period, harmonic));
    return total;
  };
  // The chosen tempo is within a fraction of a per cent; the grid's period is searched around
  // it in steps of 0.01 %, and the best step's neighbours place the peak between them.
  const double chosen = 60.0 / bpm;
  constexpr int kSteps = 60;
  constexpr double kStep = 1e-4;
  double bestPeriod = chosen;
  double best = -1.0;
  int bestStep = 0;
  std::vector<double> fits(2 * kSteps + 1);
  for (int s = -kSteps; s <= kSteps; ++s) {
    const double period = chosen * (1.0 + s * kStep);
    fits[static_cast<std::size_t>(s + kSteps)] = fit(period);
    if (fits[static_cast<std::size_t>(s + kSteps)] > best) {
      best = fits[static_cast<std::size_t>(s + kSteps)];
      bestStep = s;
    }
  }
  double offset = 0.0;
  if (bestStep > -kSteps && bestStep < kSteps) {
    const double left = fits[static_cast<std::size_t>(bestStep + kSteps - 1)];
    const double right = fits[static_cast<std::size_t>(bestStep + kSteps + 1)];
    const double curve = left - 2.0 * best + right;
    if (curve < 0.0) offset = 0.5 * (left - right) / curve;
  }
  bestPeriod = chosen * (1.0 + (bestStep + offset) * kStep);
  const double angle = std::arg(phasor(bestPeriod, 1));
  // Beats at the angle's phase, moved by the onset signal's lead.
  double phase = angle / (2.0 * std::numbers::pi) * bestPeriod - kOnsetLeadSeconds;
  phase = std::fmod(phase, bestPeriod);
  if (phase < 0.0) phase += bestPeriod;
  // A beat a hair before the start is the beat at the start.
  if (bestPeriod - phase < kFrameSeconds) phase -= bestPeriod;

  // The first beat: the first grid point with an onset near it of at least a third of the
  // grid points' median onset, so that a quiet intro before the music does not count.
  const double duration = static_cast<double>(count) * kFrameSeconds;
  std::vector<float> atBeats;
  auto strengthNear = [&](double seconds) {
    const double centre = (seconds + kOnsetLeadSeconds) / kFrameSeconds - 0.5;
    float strongest = 0.0f;
    for (long i = std::lround(centre) - 3; i <= std::lround(centre) + 3; ++i) {
      if (i >= 0 && static_cast<std::size_t>(i) < count) strongest = std::max(strongest, onsetFrames_[static_cast<std::size_t>(i)]);
    }
    return strongest;
  };
  for (double t = phase; t < duration; t += bestPeriod) atBeats.push_back(strengthNear(t));
  if (atBeats.empty()) return grid;
  std::vector<float> sorted = atBeats;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  const float enough = sorted[sorted.size() / 2] / 3.0f;
  // The onsets of a beat at the very start are not seen (the first spectrum only sets the
  // reference): such a beat counts when the next one does.
  std::size_t first = 0;
  while (first + 1 < atBeats.size() && atBeats[first] < enough &&
         !(phase + static_cast<double>(first) * bestPeriod + kOnsetLeadSeconds < 3 * kFrameSeconds &&
           atBeats[first + 1] >= enough)) {
    ++first;
  }
  grid.firstBeatSeconds = std::max(0.0, phase + static_cast<double>(first) * bestPeriod);
  grid.periodSeconds = bestPeriod;
  return grid;
}

double TempoEstimator::localSeconds() { return kLocalSeconds; }

}  // namespace tempo
