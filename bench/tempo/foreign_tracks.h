#pragma once
// A second generator of music of known tempo, for the accuracy table only: other instruments
// (FM drums, plucked strings, a hammered piano with inharmonic partials, band-passed noise),
// other patterns (breakbeats with ghost notes, piano chords on two beats of four, swing with
// a walking bass, sparse ballads, a one-drop, half-time hats, a waltz, a sixteenth arpeggio),
// other mixing (saturation, a comb-and-allpass room). It shares no code with the tests'
// generator, so a choice tuned on that one can be checked on music it has not seen.
// Tempi spread evenly over 60-190 BPM in every style.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench::foreign {

enum class Style {
  kBreakbeat,      // kick 1 and 2-and, snare 2 and 4 with ghost notes, sixteenth hats
  kPianoTwoBeat,   // piano chords on 1 and 3, held two beats, a soft note between; no drums
  kSwingWalk,      // swung ride, brushes on 2 and 4, plucked walking bass on every beat
  kSparseBallad,   // soft kick on 1, rim on 3, a held pad, a few electric-piano notes
  kOneDrop,        // kick and rim together on 3 only, guitar chops on every off-beat
  kHalfTime,       // sixteenth hats with triplet rolls, snare on 3, long sub-bass
  kWaltz,          // three beats: bass on 1, chords on 2 and 3
  kArpeggio,       // a synth arpeggio in sixteenths, a pad, a kick on every beat
};

inline constexpr Style kStyles[] = {Style::kBreakbeat, Style::kPianoTwoBeat, Style::kSwingWalk,
                                    Style::kSparseBallad, Style::kOneDrop,   Style::kHalfTime,
                                    Style::kWaltz,        Style::kArpeggio};

inline const char* styleName(Style style) {
  switch (style) {
    case Style::kBreakbeat: return "breakbeat";
    case Style::kPianoTwoBeat: return "piano-two-beat";
    case Style::kSwingWalk: return "swing-walk";
    case Style::kSparseBallad: return "sparse-ballad";
    case Style::kOneDrop: return "one-drop";
    case Style::kHalfTime: return "half-time";
    case Style::kWaltz: return "waltz";
    case Style::kArpeggio: return "arpeggio";
  }
  return "?";
}

struct Spec {
  Style style;
  double bpm;
  std::uint64_t seed;
  double seconds;
};

// A linear congruential generator (Knuth's MMIX constants): deterministic everywhere.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed ^ 0x9e3779b97f4a7c15ull) {}
  double unit() {  // [0, 1)
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double signedUnit() { return 2.0 * unit() - 1.0; }

 private:
  std::uint64_t state_;
};

// perStyle tracks of every style; the i-th of a style at 60 + 130 (i + u) / perStyle BPM, u
// uniform, so that every style covers the range evenly.
inline std::vector<Spec> trackSet(int perStyle, double seconds, std::uint64_t seed = 77) {
  std::vector<Spec> set;
  Lcg random(seed);
  for (const Style style : kStyles) {
    for (int i = 0; i < perStyle; ++i) {
      const double bpm = 60.0 + 130.0 * (i + random.unit()) / perStyle;
      set.push_back({style, std::round(bpm * 10.0) / 10.0,
                     static_cast<std::uint64_t>(random.unit() * 4294967296.0), seconds});
    }
  }
  return set;
}

namespace detail {

constexpr double kTwoPi = 6.28318530717958647692;

class Score {
 public:
  Score(double seconds, int rateHz, std::uint64_t seed)
      : out(static_cast<std::size_t>(seconds * rateHz), 0.0), random(seed), rate_(rateHz) {}

  std::vector<double> out;
  Lcg random;

  // FM kick: a 2:1 modulator whose index and pitch fall fast.
  void fmKick(double t, double gain) {
    forEach(t, 0.5, [&](double tau) {
      const double pitch = 50.0 + 90.0 * std::exp(-tau / 0.03);
      const double index = 3.0 * std::exp(-tau / 0.01);
      const double body = std::sin(kTwoPi * pitch * tau + index * std::sin(kTwoPi * 2.0 * pitch * tau));
      return gain * body * std::exp(-tau / 0.12);
    });
  }
  // Band-passed noise (a two-pole resonator) around hz, decaying with decaySeconds.
  void noiseBand(double t, double gain, double hz, double q, double decaySeconds) {
    const double w = kTwoPi * hz / rate_;
    const double r = std::exp(-w / (2.0 * q));
    const double a1 = 2.0 * r * std::cos(w);
    const double a2 = -r * r;
    double y1 = 0.0;
    double y2 = 0.0;
    forEach(t, decaySeconds * 7.0, [&](double tau) {
      const double y = (1.0 - r) * random.signedUnit() + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = y;
      return gain * 3.0 * y * std::exp(-tau / decaySeconds);
    });
  }
  void snare(double t, double gain) {
    noiseBand(t, gain, 2500.0, 0.7, 0.07);
    forEach(t, 0.15, [&](double tau) { return gain * 0.4 * std::sin(kTwoPi * 220.0 * tau) * std::exp(-tau / 0.03); });
  }
  void hat(double t, double gain, double decaySeconds) { noiseBand(t, gain * 0.5, 9000.0, 1.5, decaySeconds); }
  void rim(double t, double gain) {
    forEach(t, 0.05, [&](double tau) {
      return gain * (std::sin(kTwoPi * 1700.0 * tau) + 0.5 * std::sin(kTwoPi * 820.0 * tau)) * std::exp(-tau / 0.008);
    });
  }
  // Karplus-Strong plucked string at hz.
  void pluck(double t, double gain, double hz, double seconds) {
    const auto period = static_cast<std::size_t>(std::max(2.0, rate_ / hz));
    std::vector<double> line(period);
    for (double& v : line) v = random.signedUnit();
    std::size_t k = 0;
    forEach(t, seconds, [&](double tau) {
      const double v = line[k % period];
      line[k % period] = 0.996 * 0.5 * (v + line[(k + 1) % period]);
      ++k;
      return gain * v * std::min(1.0, (seconds - tau) * 20.0);
    });
  }
  // Hammered string: inharmonic partials, each decaying faster the higher it is.
  void piano(double t, double gain, double hz, double seconds) {
    forEach(t, seconds, [&](double tau) {
      double sum = 0.0;
      for (int n = 1; n <= 6; ++n) {
        const double partial = n * hz * std::sqrt(1.0 + 0.0004 * n * n);
        sum += std::sin(kTwoPi * partial * tau) * std::exp(-tau * (1.5 + 1.2 * n)) / n;
      }
      const double attack = std::min(1.0, tau / 0.003);
      return gain * attack * sum * std::min(1.0, (seconds - tau) * 30.0);
    });
  }
  // Electric piano: a sine with a bell-like FM partial and a slow tremolo.
  void electricPiano(double t, double gain, double hz, double seconds) {
    forEach(t, seconds, [&](double tau) {
      const double bell = std::sin(kTwoPi * hz * tau + 1.5 * std::exp(-tau / 0.2) * std::sin(kTwoPi * 14.0 * hz * tau));
      const double tremolo = 1.0 + 0.25 * std::sin(kTwoPi * 4.5 * tau);
      return gain * bell * tremolo * std::exp(-tau / 1.2) * std::min(1.0, tau / 0.004);
    });
  }
  // A slow-attack sawtooth pad, low-passed by averaging.
  void pad(double t, double gain, double hz, double seconds) {
    double smooth = 0.0;
    forEach(t, seconds, [&](double tau) {
      const double saw = 2.0 * std::fmod(hz * tau, 1.0) - 1.0 + 2.0 * std::fmod(1.003 * hz * tau, 1.0) - 1.0;
      smooth += 0.05 * (saw - smooth);
      const double envelope = std::min(1.0, tau / 0.6) * std::min(1.0, (seconds - tau) / 0.6);
      return gain * 0.5 * smooth * envelope;
    });
  }
  // A square-ish synth note with a fast filter sweep (the arpeggio's voice).
  void blip(double t, double gain, double hz, double seconds) {
    double smooth = 0.0;
    forEach(t, seconds, [&](double tau) {
      const double square = std::sin(kTwoPi * hz * tau) > 0.0 ? 1.0 : -1.0;
      smooth += (0.02 + 0.5 * std::exp(-tau / 0.03)) * (square - smooth);
      return gain * smooth * std::exp(-tau / (seconds * 0.5));
    });
  }
  void sub(double t, double gain, double hz, double seconds) {
    forEach(t, seconds, [&](double tau) {
      return gain * std::tanh(2.0 * std::sin(kTwoPi * hz * tau)) * std::exp(-tau / (seconds * 0.6)) * std::min(1.0, tau / 0.005);
    });
  }

 private:
  template <typename Voice>
  void forEach(double t, double seconds, Voice voice) {
    if (t < 0.0) return;
    const auto start = static_cast<std::size_t>(t * rate_);
    const auto length = static_cast<std::size_t>(seconds * rate_);
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
      out[start + i] += voice(static_cast<double>(i) / rate_);
    }
  }
  int rate_;
};

inline double noteHz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

// D minor, B flat, F, C: roots as MIDI notes and a triad's steps.
inline const int kProgression[] = {50, 46, 53, 48};
inline const int kMinorTriad[] = {0, 3, 7};
inline const int kMajorTriad[] = {0, 4, 7};
inline const int* triad(int bar) { return bar % 4 == 0 ? kMinorTriad : kMajorTriad; }

// Four combs and two allpasses (Schroeder's room), mixed in at wet.
inline void room(std::vector<double>& x, int rateHz, double wet) {
  std::vector<double> sum(x.size(), 0.0);
  for (const double ms : {29.7, 37.1, 41.1, 43.7}) {
    const auto d = static_cast<std::size_t>(ms * 1e-3 * rateHz);
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] + (i >= d ? 0.78 * y[i - d] : 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) sum[i] += 0.25 * y[i];
  }
  for (const double ms : {5.0, 1.7}) {
    const auto d = static_cast<std::size_t>(ms * 1e-3 * rateHz);
    std::vector<double> y(sum.size(), 0.0);
    for (std::size_t i = 0; i < sum.size(); ++i) {
      const double delayed = i >= d ? sum[i - d] : 0.0;
      const double fed = i >= d ? y[i - d] : 0.0;
      y[i] = -0.7 * sum[i] + delayed + 0.7 * fed;
    }
    sum.swap(y);
  }
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = (1.0 - wet) * x[i] + wet * sum[i];
}

}  // namespace detail

// The track as mono samples in [-1, 1].
inline std::vector<float> render(const Spec& spec, int rateHz) {
  using detail::noteHz;
  detail::Score s(spec.seconds, rateHz, spec.seed);
  const double beat = 60.0 / spec.bpm;
  const int beatsPerBar = spec.style == Style::kWaltz ? 3 : 4;
  const double bar = beat * beatsPerBar;
  // Played, not quantised: every onset a few milliseconds off, velocities varied.
  auto human = [&](double t) { return t + 0.004 * s.random.signedUnit(); };
  auto velocity = [&](double g) { return g * (0.8 + 0.2 * s.random.unit()); };
  const double start = 0.05;
  double wet = 0.15;
  for (int b = 0; start + b * bar < spec.seconds; ++b) {
    const double t0 = start + b * bar;
    const int root = detail::kProgression[b % 4];
    const int* chord = detail::triad(b);
    auto at = [&](double beats) { return human(t0 + beats * beat); };
    switch (spec.style) {
      case Style::kBreakbeat: {
        // The classic two-bar break: the second bar moves its last kick and adds ghosts.
        for (const double k : {0.0, 1.5}) s.fmKick(at(k), velocity(0.9));
        s.fmKick(at(b % 2 == 0 ? 2.5 : 2.75), velocity(0.7));
        for (const double n : {1.0, 3.0}) s.snare(at(n), velocity(0.75));
        for (const double g : {1.75, 2.25, 3.75}) s.snare(at(g), velocity(0.18));
        for (int i = 0; i < 16; ++i) s.hat(at(i * 0.25), velocity(i % 2 == 0 ? 0.3 : 0.15), 0.025);
        s.sub(at(0.0), 0.35, noteHz(root - 12), beat * 1.5);
        break;
      }
      case Style::kPianoTwoBeat: {
        wet = 0.3;
        // Chords held two beats each, a soft left-hand note between them.
        for (const double n : {0.0, 2.0}) {
          s.piano(at(n), velocity(0.5), noteHz(root - 12), beat * 1.9);
          for (int v = 0; v < 3; ++v) s.piano(at(n), velocity(0.3), noteHz(root + 12 + chord[v]), beat * 1.9);
          s.piano(at(n + 1.0), velocity(0.14), noteHz(root - 5), beat * 0.9);
        }
        // Now and then a passing note on an off-beat.
        if (s.random.unit() < 0.5) s.piano(at(3.5), velocity(0.15), noteHz(root + 24 + chord[2]), beat * 0.4);
        break;
      }
      case Style::kSwingWalk: {
        wet = 0.25;
        const double late = 2.0 / 3.0;  // the swung off-beat
        for (int n = 0; n < 4; ++n) {
          s.noiseBand(at(n), velocity(0.22), 6500.0, 4.0, 0.25);  // ride
          if (n % 2 == 1) s.noiseBand(at(n + late), velocity(0.14), 6500.0, 4.0, 0.15);
          if (n % 2 == 1) s.noiseBand(at(n), velocity(0.22), 3000.0, 0.5, 0.12);  // brush
          const int step = (n * 2 + b) % 5;
          s.pluck(at(n), velocity(0.5), noteHz(root - 12 + step * 2 % 12), beat * 0.95);
        }
        break;
      }
      case Style::kSparseBallad: {
        wet = 0.45;
        s.fmKick(at(0.0), velocity(0.45));
        s.rim(at(2.0), velocity(0.35));
        for (int v = 0; v < 3; ++v) s.pad(t0, 0.09, noteHz(root + chord[v]), bar);
        if (s.random.unit() < 0.7) s.electricPiano(at(0.0), velocity(0.25), noteHz(root + 24 + chord[b % 3]), beat * 2.0);
        if (s.random.unit() < 0.5) s.electricPiano(at(2.5), velocity(0.2), noteHz(root + 24 + chord[(b + 1) % 3]), beat);
        break;
      }
      case Style::kOneDrop: {
        wet = 0.3;
        s.fmKick(at(2.0), velocity(0.8));
        s.rim(at(2.0), velocity(0.5));
        for (int n = 0; n < 4; ++n) {
          for (int v = 0; v < 3; ++v) s.pluck(at(n + 0.5), velocity(0.18), noteHz(root + 12 + chord[v]), beat * 0.2);
          s.hat(at(n + 0.5), velocity(0.1), 0.02);
        }
        s.sub(at(0.0), 0.35, noteHz(root - 12), beat * 1.5);
        s.sub(at(1.5), 0.3, noteHz(root - 5), beat);
        break;
      }
      case Style::kHalfTime: {
        for (int i = 0; i < 16; ++i) {
          if (b % 2 == 1 && i >= 12) {
            for (int r = 0; r < 3; ++r) s.hat(at(i * 0.25 + r / 12.0), velocity(0.2), 0.015);  // roll
          } else {
            s.hat(at(i * 0.25), velocity(i % 4 == 0 ? 0.3 : 0.18), 0.02);
          }
        }
        s.fmKick(at(0.0), velocity(0.9));
        if (b % 2 == 0) s.fmKick(at(2.75), velocity(0.6));
        s.snare(at(2.0), velocity(0.85));
        s.sub(at(0.0), 0.5, noteHz(root - 12), bar * 0.7);
        break;
      }
      case Style::kWaltz: {
        wet = 0.25;
        s.pluck(at(0.0), velocity(0.55), noteHz(root - 12), beat);
        for (const double n : {1.0, 2.0}) {
          for (int v = 0; v < 3; ++v) s.piano(at(n), velocity(0.2), noteHz(root + 12 + chord[v]), beat * 0.6);
        }
        s.noiseBand(at(0.0), velocity(0.08), 7000.0, 3.0, 0.1);
        break;
      }
      case Style::kArpeggio: {
        for (int i = 0; i < 16; ++i) {
          const int step = chord[i % 3] + 12 * ((i / 3) % 2);
          s.blip(at(i * 0.25), velocity(0.16), noteHz(root + 12 + step), beat * 0.22);
        }
        for (int n = 0; n < 4; ++n) s.fmKick(at(n), velocity(0.6));
        for (int v = 0; v < 3; ++v) s.pad(t0, 0.07, noteHz(root + chord[v]), bar);
        break;
      }
    }
  }
  detail::room(s.out, rateHz, wet);
  // Gentle tape saturation, then a level of about -3 dBFS at the peak.
  double peak = 1e-9;
  for (double& x : s.out) {
    x = std::tanh(1.5 * x);
    peak = std::max(peak, std::abs(x));
  }
  std::vector<float> samples(s.out.size());
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.7 * s.out[i] / peak);
  return samples;
}

}  // namespace bench::foreign
