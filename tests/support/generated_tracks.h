#pragma once
// Music-like tracks of known tempo, made at test time from a fixed seed: drum kits, low line,
// chords, noise and reverb, in the kinds of music a tempo estimator gets wrong in different
// ways. Shared by the tempo tests and the accuracy benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

enum class TrackKind {
  kFourOnTheFloor,  // kick on every beat, claps, off-beat hats, low line
  kRock,            // kick on 1 and 3 (and 3-and), snare on 2 and 4, eighth hats, chords
  kSlowLongKicks,   // long low kicks ringing into the next beat, quiet rim, pads
  kBreaks,          // syncopated kick and snare over sixteenth hats
  kSwing,           // ride in swung eighths, hi-hat foot on 2 and 4, walking low line
  kPianoChords,     // piano-like chords and arpeggios, no drums
  kDrift,           // a rock beat whose tempo wanders by +-2 %
  kNoiseReverb,     // a beat under loud noise and a long reverb
};

inline constexpr TrackKind kAllKinds[] = {
    TrackKind::kFourOnTheFloor, TrackKind::kRock,        TrackKind::kSlowLongKicks,
    TrackKind::kBreaks,         TrackKind::kSwing,       TrackKind::kPianoChords,
    TrackKind::kDrift,          TrackKind::kNoiseReverb};

inline const char* kindName(TrackKind kind) {
  switch (kind) {
    case TrackKind::kFourOnTheFloor: return "four-on-the-floor";
    case TrackKind::kRock: return "rock";
    case TrackKind::kSlowLongKicks: return "slow-long-kicks";
    case TrackKind::kBreaks: return "breaks";
    case TrackKind::kSwing: return "swing";
    case TrackKind::kPianoChords: return "piano-chords";
    case TrackKind::kDrift: return "drift";
    case TrackKind::kNoiseReverb: return "noise-reverb";
  }
  return "?";
}

struct TrackSpec {
  TrackKind kind;
  double bpm;          // the tempo of the score (the mean one for kDrift)
  std::uint32_t seed;  // pattern variant, timing, velocities, noise
  double seconds;
};

// A small deterministic generator (no standard distribution: those differ between libraries).
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double uniform() { return static_cast<double>(next()) / 4294967296.0; }  // [0, 1)
  double between(double low, double high) { return low + (high - low) * uniform(); }
  double noise() { return 2.0 * uniform() - 1.0; }  // white, [-1, 1)

 private:
  std::uint32_t state_;
};

// perKind tracks of every kind, seconds long. In each kind a third of the tempi lie in 60-90
// BPM and the rest in 90-200, spread over those ranges with a seeded jitter.
inline std::vector<TrackSpec> generatedSet(int perKind, double seconds, std::uint32_t seed = 2024) {
  std::vector<TrackSpec> set;
  Random random(seed);
  for (const TrackKind kind : kAllKinds) {
    const int slow = (perKind + 2) / 3;
    for (int i = 0; i < perKind; ++i) {
      double bpm = 0.0;
      if (i < slow) {
        bpm = 60.0 + 30.0 * (i + random.uniform()) / slow;
      } else {
        bpm = 90.0 + 110.0 * (i - slow + random.uniform()) / (perKind - slow);
      }
      set.push_back({kind, std::round(bpm * 10.0) / 10.0, random.next(), seconds});
    }
  }
  return set;
}

namespace detail {

constexpr double kPi = 3.14159265358979323846;

struct Mix {
  std::vector<double> samples;
  int rateHz;
  Random random;

  std::size_t at(double seconds) const {
    return static_cast<std::size_t>(std::max(0.0, seconds) * rateHz);
  }

  // A pitch-falling sine thump; decaySeconds sets how long it rings.
  void kick(double t, double gain, double decaySeconds) {
    double phase = 0.0;
    const std::size_t start = at(t);
    const std::size_t length = at(decaySeconds * 6.0);
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
      const double tau = static_cast<double>(i) / rateHz;
      phase += 2.0 * kPi * (45.0 + 110.0 * std::exp(-tau / 0.025)) / rateHz;
      samples[start + i] += gain * std::exp(-tau / decaySeconds) * std::sin(phase);
    }
  }
  // Noise with a body tone.
  void snare(double t, double gain) {
    const std::size_t start = at(t);
    const std::size_t length = at(0.3);
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
      const double tau = static_cast<double>(i) / rateHz;
      samples[start + i] += gain * (0.7 * random.noise() * std::exp(-tau / 0.06) +
                                    0.5 * std::sin(2.0 * kPi * 185.0 * tau) * std::exp(-tau / 0.04));
    }
  }
  // High-passed noise (a first difference); decaySeconds short for closed, long for open/ride.
  void hat(double t, double gain, double decaySeconds) {
    const std::size_t start = at(t);
    const std::size_t length = at(decaySeconds * 6.0);
    double last = 0.0;
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
      const double tau = static_cast<double>(i) / rateHz;
      const double white = random.noise();
      samples[start + i] += gain * 0.6 * (white - last) * std::exp(-tau / decaySeconds);
      last = white;
    }
  }
  // A metallic ride: hat noise plus a few inharmonic partials.
  void ride(double t, double gain) {
    hat(t, gain * 0.7, 0.15);
    const std::size_t start = at(t);
    const std::size_t length = at(0.8);
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
      const double tau = static_cast<double>(i) / rateHz;
      const double ring = std::sin(2.0 * kPi * 3150.0 * tau) + std::sin(2.0 * kPi * 4630.0 * tau) +
                          std::sin(2.0 * kPi * 5870.0 * tau);
      samples[start + i] += gain * 0.08 * ring * std::exp(-tau / 0.25);
    }
  }
  void clap(double t, double gain) {
    for (int burst = 0; burst < 3; ++burst) hat(t + burst * 0.011, gain * 0.8, 0.012);
    hat(t + 0.033, gain, 0.08);
  }
  // A note with decaying harmonics, as a struck string; attack 3 ms. Each harmonic is a
  // damped phasor turned one sample at a time: no sine or exponential per sample.
  void note(double t, double gain, double hz, double decaySeconds, int harmonics) {
    const std::size_t start = at(t);
    const std::size_t length = at(std::min(decaySeconds * 5.0, 3.0));
    const std::size_t attackFrames = std::max<std::size_t>(1, at(0.003));
    for (int h = 1; h <= harmonics; ++h) {
      if (hz * h > 0.45 * rateHz) break;
      const double step = 2.0 * kPi * hz * h / rateHz;
      const double damping = std::exp(-static_cast<double>(h) / (decaySeconds * rateHz));
      const double turnRe = damping * std::cos(step);
      const double turnIm = damping * std::sin(step);
      double re = gain / h;
      double im = 0.0;
      for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
        const double attack = i < attackFrames ? static_cast<double>(i) / attackFrames : 1.0;
        samples[start + i] += attack * im;
        const double nextRe = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = nextRe;
      }
    }
  }
  // A held sine pad with slow attack and release: energy at low frequencies without onsets.
  void pad(double t, double gain, double hz, double seconds) {
    const std::size_t start = at(t);
    const std::size_t length = at(seconds);
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
      const double tau = static_cast<double>(i) / rateHz;
      const double envelope = std::min({1.0, tau / 0.3, (seconds - tau) / 0.3});
      samples[start + i] += gain * envelope *
                            (std::sin(2.0 * kPi * hz * tau) + 0.5 * std::sin(2.0 * kPi * 1.5 * hz * tau));
    }
  }
};

// Chord roots of a four-bar progression, in Hz, and the chord's intervals in semitones.
inline double semitones(double hz, double steps) { return hz * std::exp2(steps / 12.0); }
inline const double kRoots[] = {130.81, 110.0, 174.61, 196.0};  // C, A, F, G (one octave)
inline const int kMinor[] = {0, 1, 0, 0};                        // A minor

inline void chord(Mix& mix, double t, double gain, int bar, double decaySeconds) {
  const double root = kRoots[bar % 4];
  const int third = kMinor[bar % 4] ? 3 : 4;
  for (const int steps : {0, third, 7, 12}) {
    mix.note(t + mix.random.between(0.0, 0.004), gain * 0.25, semitones(root * 2.0, steps),
             decaySeconds, 6);
  }
}

// Reverb: four feedback combs and two all-passes in series, mixed in at wet.
inline void reverb(std::vector<double>& samples, int rateHz, double wet) {
  std::vector<double> out(samples.size(), 0.0);
  for (const double delaySeconds : {0.0297, 0.0371, 0.0411, 0.0437}) {
    const auto delay = static_cast<std::size_t>(delaySeconds * rateHz);
    std::vector<double> line(samples.size(), 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      line[i] = samples[i] + (i >= delay ? 0.86 * line[i - delay] : 0.0);
      out[i] += 0.25 * line[i];
    }
  }
  for (const double delaySeconds : {0.005, 0.0017}) {
    const auto delay = static_cast<std::size_t>(delaySeconds * rateHz);
    std::vector<double> pass(out.size(), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double back = i >= delay ? pass[i - delay] : 0.0;
      pass[i] = -0.7 * out[i] + (i >= delay ? out[i - delay] : 0.0) + 0.7 * back;
    }
    out.swap(pass);
  }
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (1.0 - wet) * samples[i] + wet * out[i];
}

}  // namespace detail

// The track's samples at rateHz, mono, peak 0.9.
inline std::vector<float> renderTrack(const TrackSpec& spec, int rateHz) {
  using detail::chord;
  detail::Mix mix{std::vector<double>(static_cast<std::size_t>(spec.seconds * rateHz), 0.0), rateHz,
                  Random(spec.seed)};
  Random& random = mix.random;
  const double beatSeconds = 60.0 / spec.bpm;
  const int variant = static_cast<int>(random.next() % 4);
  const double lead = random.between(0.0, beatSeconds);  // where the first beat falls

  // Audio time of a position in beats: steady, or wandering by +-2 % for kDrift.
  const double driftBeats = random.between(24.0, 40.0);
  const double driftPhase = random.between(0.0, 2.0 * detail::kPi);
  auto timeOf = [&](double beats) {
    if (spec.kind != TrackKind::kDrift) return lead + beats * beatSeconds;
    // Integral of 1 / (1 + 0.02 sin(2 pi b / driftBeats + phase)) db, to first order.
    const double w = 2.0 * detail::kPi / driftBeats;
    return lead + beatSeconds * (beats + 0.02 / w * (std::cos(w * beats + driftPhase) -
                                                     std::cos(driftPhase)));
  };
  // Humanised times: a few milliseconds early or late, except for the machine-made kinds.
  const double jitterSeconds = spec.kind == TrackKind::kFourOnTheFloor ? 0.0 : 0.006;
  auto when = [&](double beats) { return timeOf(beats) + jitterSeconds * random.noise(); };
  auto velocity = [&](double base) { return base * random.between(0.8, 1.0); };

  const int bars = static_cast<int>(spec.seconds / (4.0 * beatSeconds * 0.98)) + 1;
  for (int bar = 0; bar < bars; ++bar) {
    const double b0 = 4.0 * bar;
    switch (spec.kind) {
      case TrackKind::kFourOnTheFloor:
        for (int beat = 0; beat < 4; ++beat) {
          mix.kick(when(b0 + beat), 0.9, 0.12);
          mix.hat(when(b0 + beat + 0.5), velocity(0.35), variant % 2 ? 0.06 : 0.02);
          if (variant >= 2) mix.hat(when(b0 + beat + 0.75), velocity(0.12), 0.015);
          mix.note(when(b0 + beat + 0.5), 0.25, detail::kRoots[bar % 4] / 2.0, 0.15, 3);
        }
        mix.clap(when(b0 + 1), velocity(0.5));
        mix.clap(when(b0 + 3), velocity(0.5));
        break;
      case TrackKind::kRock:
      case TrackKind::kDrift:
      case TrackKind::kNoiseReverb: {
        static const double kKicks[4][4] = {{0, 2, 2.5, -1}, {0, 2.5, -1, -1},
                                            {0, 1.75, 2, 2.5}, {0, 0.5, 2, -1}};
        for (const double k : kKicks[variant]) {
          if (k >= 0) mix.kick(when(b0 + k), velocity(0.9), 0.1);
        }
        mix.snare(when(b0 + 1), velocity(0.6));
        mix.snare(when(b0 + 3), velocity(0.6));
        for (int eighth = 0; eighth < 8; ++eighth) {
          mix.hat(when(b0 + eighth * 0.5), velocity(eighth % 2 ? 0.2 : 0.3), 0.03);
        }
        if (bar % 4 == 0) mix.hat(when(b0), 0.4, 0.4);  // crash
        chord(mix, when(b0), 0.5, bar, 0.6);
        chord(mix, when(b0 + 2.5), 0.35, bar, 0.4);
        for (int beat = 0; beat < 4; ++beat) {
          mix.note(when(b0 + beat), 0.3, detail::kRoots[bar % 4] / 2.0, 0.3, 3);
        }
        break;
      }
      case TrackKind::kSlowLongKicks:
        for (int beat = 0; beat < 4; ++beat) {
          mix.kick(when(b0 + beat), velocity(1.0), 0.35);
          if (variant % 2) mix.hat(when(b0 + beat + 0.5), velocity(0.08), 0.02);
        }
        mix.hat(when(b0 + 1), velocity(0.15), 0.01);  // rim
        mix.hat(when(b0 + 3), velocity(0.15), 0.01);
        mix.pad(timeOf(b0), 0.08, detail::kRoots[bar % 4] / 2.0, 4.0 * beatSeconds + 0.3);
        break;
      case TrackKind::kBreaks: {
        // Sixteenths: kicks and snares of four classic break patterns.
        static const int kKicks[4][5] = {{0, 10, -1, -1, -1}, {0, 2, 10, 11, -1},
                                         {0, 6, 10, -1, -1},  {0, 3, 8, 11, 14}};
        static const int kSnares[4][5] = {{4, 12, -1, -1, -1}, {4, 7, 9, 12, 15},
                                          {4, 12, 15, -1, -1}, {4, 12, -1, -1, -1}};
        for (const int k : kKicks[variant]) {
          if (k >= 0) mix.kick(when(b0 + k * 0.25), velocity(0.9), 0.09);
        }
        for (const int s : kSnares[variant]) {
          if (s >= 0) mix.snare(when(b0 + s * 0.25), velocity(s % 4 == 0 ? 0.65 : 0.3));
        }
        for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
          mix.hat(when(b0 + sixteenth * 0.25), velocity(sixteenth % 2 ? 0.1 : 0.22), 0.02);
        }
        mix.note(when(b0), 0.35, detail::kRoots[bar % 4] / 2.0, 0.8, 3);
        break;
      }
      case TrackKind::kSwing:
        for (int beat = 0; beat < 4; ++beat) {
          mix.ride(when(b0 + beat), velocity(0.35));
          if (beat % 2 == 1) mix.ride(when(b0 + beat + 2.0 / 3.0), velocity(0.25));
          // Walking low line: a note per beat up the chord.
          mix.note(when(b0 + beat), velocity(0.45),
                   detail::semitones(detail::kRoots[bar % 4] / 2.0, 2.0 * beat), 0.5, 4);
        }
        mix.hat(when(b0 + 1), velocity(0.2), 0.015);  // hi-hat foot
        mix.hat(when(b0 + 3), velocity(0.2), 0.015);
        mix.kick(when(b0), velocity(0.3), 0.08);
        if (variant >= 2) chord(mix, when(b0 + 1.0 + 2.0 / 3.0), 0.3, bar, 0.3);  // comping
        break;
      case TrackKind::kPianoChords:
        for (int beat = 0; beat < 4; ++beat) {
          chord(mix, when(b0 + beat), velocity(beat == 0 ? 0.8 : 0.5), bar, 0.7);
          if (variant % 2 && beat % 2 == 1) {
            mix.note(when(b0 + beat + 0.5), velocity(0.2),
                     detail::semitones(detail::kRoots[bar % 4] * 4.0, 7.0), 0.4, 5);
          }
        }
        mix.note(when(b0), 0.5, detail::kRoots[bar % 4] / 2.0, 1.0, 4);
        mix.note(when(b0 + 2), 0.35, detail::kRoots[bar % 4] / 2.0, 1.0, 4);
        break;
    }
  }
  if (spec.kind == TrackKind::kNoiseReverb) {
    detail::reverb(mix.samples, rateHz, 0.55);
    double peak = 1e-9;
    for (const double s : mix.samples) peak = std::max(peak, std::abs(s));
    // Pink-ish noise (white through a leaky integrator plus some white) at about a quarter of
    // the peak: a loud hiss and rumble over the whole track.
    double low = 0.0;
    for (double& s : mix.samples) {
      const double white = random.noise();
      low = 0.995 * low + 0.05 * white;
      s += peak * (0.18 * white + 0.6 * low);
    }
  }
  double peak = 1e-9;
  for (const double s : mix.samples) peak = std::max(peak, std::abs(s));
  std::vector<float> out(mix.samples.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(0.9 * mix.samples[i] / peak);
  return out;
}

// Samples as 16-bit PCM.
inline std::vector<std::int16_t> toPcm16(const std::vector<float>& samples) {
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  }
  return pcm;
}

}  // namespace test_support
