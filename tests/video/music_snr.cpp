// A music-like surround signal, and how closely a lossy copy keeps it.
//
//   music_snr generate OUT.wav SECONDS
//       Writes a 16-bit 48 kHz six-channel WAV (front left, front right, centre, LFE, side
//       left, side right), a different part on each channel as in a mixed song: piano-like
//       chords, a second voice, a sung melody with vibrato, a low line under 120 Hz on the
//       LFE, a pad, and a beat (kick and hi-hat). Tonal parts with note attacks, because a
//       perceptual coder spends its bits where music has them; white noise is not music.
//   music_snr compare SOURCE.wav COPY.wav MIN_DB
//       Finds the one lag at which the source sits in the copy (the coder's priming, if the
//       container did not remove it), then prints each channel's signal-to-noise ratio in dB
//       (source power over the power of copy minus source, no gain fitted) and the lowest.
//       Exit 0 when every channel reaches MIN_DB, 1 if not, 2 on a usage or file error.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <optional>
#include <vector>

#include "tests/support/wav_file.h"

namespace {

constexpr int kRateHz = 48000;
constexpr int kChannels = 6;
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxLagFrames = 4096;

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A struck note: fast attack, exponential decay, a few harmonics falling off.
double struck(double tSec, double hz, double decayPerSec, int harmonics) {
  if (tSec < 0) return 0;
  const double envelope = std::min(1.0, tSec / 0.005) * std::exp(-decayPerSec * tSec);
  double value = 0;
  for (int h = 1; h <= harmonics; ++h) value += std::sin(2 * kPi * hz * h * tSec) / (h * h);
  return envelope * value;
}

int generate(const char* path, double seconds) {
  const std::size_t frames = static_cast<std::size_t>(seconds * kRateHz);
  std::vector<std::vector<double>> ch(kChannels, std::vector<double>(frames, 0.0));
  const double beatSec = 0.5;  // 120 bpm
  // I - vi - IV - V in C, a bar (four beats) each.
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const int melody[8] = {72, 74, 76, 79, 77, 76, 74, 72};
  const int lowLine[4] = {36, 33, 29, 31};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  double vibratoPhase = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRateHz;
    const int beat = static_cast<int>(t / beatSec);
    const double inBeat = t - beat * beatSec;
    const int bar = (beat / 4) % 4;
    const double inBar = t - (beat / 4) * 4 * beatSec;
    // Front left: the chord struck on every beat.
    for (int n : chords[bar]) ch[0][i] += 0.25 * struck(inBeat, noteHz(n), 4.0, 6);
    // Front right: the same harmony an octave up, broken into eighth notes.
    {
      const int eighth = static_cast<int>(t / (beatSec / 2));
      const double inEighth = t - eighth * (beatSec / 2);
      ch[1][i] = 0.5 * struck(inEighth, noteHz(chords[bar][eighth % 3] + 12), 6.0, 5);
    }
    // Centre: a sung line, a note a beat, with vibrato and a soft onset.
    {
      const double hz = noteHz(melody[beat % 8]) * (1 + 0.006 * std::sin(2 * kPi * 5.5 * t));
      vibratoPhase += 2 * kPi * hz / kRateHz;
      const double envelope = std::min(1.0, inBeat / 0.04) * (0.8 + 0.2 * std::cos(2 * kPi * t));
      ch[2][i] = 0.4 * envelope *
                 (std::sin(vibratoPhase) + 0.4 * std::sin(2 * vibratoPhase) +
                  0.2 * std::sin(3 * vibratoPhase));
    }
    // LFE: the low line and the kick, all of it below 120 Hz.
    {
      const double kickHz = 50 + 60 * std::exp(-inBeat * 30);
      ch[3][i] = 0.45 * struck(inBar, noteHz(lowLine[bar]), 1.0, 3) +
                 0.45 * std::exp(-inBeat * 12) * std::sin(2 * kPi * kickHz * inBeat);
    }
    // Sides: a sustained pad, left and right a chord tone apart, and a hi-hat off the beat.
    const double hatAt = inBeat - beatSec / 2;
    const double hat = hatAt >= 0 ? 0.25 * std::exp(-hatAt * 60) * white(random) : 0.0;
    for (int side = 0; side < 2; ++side) {
      double pad = 0;
      for (int k = 0; k < 2; ++k) {
        const double hz = noteHz(chords[bar][side + k] - 12);
        pad += std::sin(2 * kPi * hz * t) + 0.3 * std::sin(2 * kPi * 2 * hz * t);
      }
      ch[4 + side][i] = 0.2 * pad * (0.7 + 0.3 * std::sin(2 * kPi * 0.25 * t + side)) +
                        (side == 0 ? hat : 0.5 * hat);
    }
  }
  std::vector<std::int16_t> interleaved;
  interleaved.reserve(frames * kChannels);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      const double v = std::clamp(ch[c][i], -1.0, 1.0) * 0.7;
      interleaved.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    }
  }
  return test_support::writeWav16(path, kRateHz, kChannels, interleaved) ? 0 : 2;
}

// Reads a 16-bit PCM WAV into one vector per channel, scaled to [-1, 1).
bool readWav(const char* path, std::vector<std::vector<double>>& channels) {
  const std::optional<test_support::Wav16> wav = test_support::readWav16(path);
  if (!wav) return false;
  const auto count = static_cast<std::size_t>(wav->channels);
  channels.assign(count, std::vector<double>(wav->interleaved.size() / count));
  for (std::size_t i = 0; i < wav->interleaved.size(); ++i) {
    channels[i % count][i / count] = wav->interleaved[i] / 32768.0;
  }
  return true;
}

int compare(const char* sourcePath, const char* copyPath, double minDb) {
  std::vector<std::vector<double>> source, copy;
  if (!readWav(sourcePath, source) || !readWav(copyPath, copy) || source.size() != copy.size()) {
    std::fprintf(stderr, "music_snr: cannot read both files with one channel count\n");
    return 2;
  }
  // One lag for all channels, found on their sum over the first second.
  const std::size_t window = std::min<std::size_t>(kRateHz, source[0].size());
  auto sum = [](const std::vector<std::vector<double>>& x, std::size_t i) {
    double s = 0;
    for (const auto& c : x) s += i < c.size() ? c[i] : 0.0;
    return s;
  };
  int bestLag = 0;
  double best = -1e300;
  for (int lag = 0; lag <= kMaxLagFrames; ++lag) {
    double dot = 0;
    for (std::size_t i = 0; i < window; ++i) dot += sum(source, i) * sum(copy, i + lag);
    if (dot > best) best = dot, bestLag = lag;
  }
  double lowest = 1e300;
  for (std::size_t c = 0; c < source.size(); ++c) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < source[c].size(); ++i) {
      const double got = i + bestLag < copy[c].size() ? copy[c][i + bestLag] : 0.0;
      signal += source[c][i] * source[c][i];
      noise += (got - source[c][i]) * (got - source[c][i]);
    }
    const double db = 10 * std::log10(signal / std::max(noise, 1e-30));
    std::printf("channel=%zu snr_db=%.1f\n", c, db);
    lowest = std::min(lowest, db);
  }
  std::printf("lag=%d\nmin_snr_db=%.1f\n", bestLag, lowest);
  return lowest >= minDb ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "generate") == 0) return generate(argv[2], std::atof(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "compare") == 0)
    return compare(argv[2], argv[3], std::atof(argv[4]));
  std::fprintf(stderr, "usage: music_snr generate OUT.wav SECONDS\n"
                       "       music_snr compare SOURCE.wav COPY.wav MIN_DB\n");
  return 2;
}
