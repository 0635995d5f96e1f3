// Test signal for the playback tests, and the check that a recording holds it whole.
//
//   signal_match generate OUT.wav SECONDS [--rate HZ] [--channels N] [--gains G0,G1,...]
//       Writes a 16-bit WAV, mono at 44100 Hz unless told: 100 ms of silence, then seeded
//       low-passed noise, a different seed on every channel, each channel peaking at half
//       scale times its gain (1 when not given).
//       Noise decorrelates under any shift, so a dropout or an inserted gap cannot line up by
//       chance, as it can with a periodic tone; the low pass keeps it tolerant of a fraction
//       of a sample. The silence is there because a stream that starts on a running null sink
//       loses its first few milliseconds in the sink's monitor (the sink rewinds and re-mixes
//       what the monitor already had), whatever the player does.
//   signal_match compare SOURCE.wav RECORDING.raw
//       RECORDING is raw s16le mono at the source's rate. Finds the one lag at which the
//       source sits in the recording, then checks every 10 ms block of the source against the
//       recording at that lag (give or take one sample): each block with sound must correlate
//       at least 0.9, each silent one must stay near silent in the recording, so the whole
//       source was recorded in order with no gap, slip or dropout; and the level must be the
//       source's (gain 0.9 to 1.1).
//       Prints key=value lines: lag, source_end (the recording's sample just after the
//       source), blocks, min_corr, worst_block_ms, bad_blocks
//       (and first_bad_ms), max_slip, gain, match. Exit 0 on a match, 1 if not,
//       2 on a usage or file error.
//   signal_match compare SOURCE.wav RECORDING.raw --channels N [--rate HZ] [--map K0,K1,...]
//                        [--min-gain G]
//       RECORDING is raw s16le with N channels at HZ (the source's rate when not given; the
//       source is resampled to it otherwise). Recorded channel c must hold source channel Kc
//       (c when no map is given) by the check above, all channels at one lag (give or take
//       one sample), and hold no other source channel: its correlation with each of them
//       over the whole source stays below 0.2. --min-gain lowers the level's lower bound
//       (0.9) for a server's downmix, which spreads a channel over fewer speakers. Prints the
//       check's lines for every channel after channel= and source_channel=, then lag_spread,
//       max_cross_corr and match.
//   signal_match pieces SOURCE.wav RECORDING.raw
//       RECORDING as for compare. Cuts the recording into pieces of consecutive source frames
//       (a pause, a seek or a new track ends one) and prints one line per piece:
//       "piece REC_BEGIN REC_END SOURCE_BEGIN MIN_CORR": its first recorded frame, the frame
//       after its last (both to the sample: the first and last sample that is not silence),
//       the source frame its first recorded frame holds, and its 10 ms blocks' least
//       correlation with the source there. Pieces shorter than 50 ms are left out. Exit 0,
//       2 on a usage or file error.

#include <fftw3.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <optional>
#include <vector>

#include "tests/support/wav_file.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockFrames = kRateHz / 100;  // 10 ms at the default rate
constexpr int kMaxSlipFrames = 1;
constexpr double kMinBlockCorrelation = 0.9;
// The recording's level against the source's, averaged over the blocks with sound: played at
// full scale it is 1 (measured 1.000), so a quieter or louder playback fails.
constexpr double kMinGain = 0.9;
constexpr double kMaxGain = 1.1;
constexpr double kLeadSeconds = 0.1;
constexpr double kSilentRms = 0.01;  // a silent block's recording must stay below this
// Another source channel in a recorded channel: a wrong speaker, or a remix where none belongs.
constexpr double kMaxCrossCorrelation = 0.2;

std::uint32_t getLe(const std::string& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

bool readFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::vector<float> samplesFromS16(const std::string& bytes, std::size_t at, std::size_t count,
                                  int channels) {
  std::vector<float> mono(count / (2 * channels));
  for (std::size_t f = 0; f < mono.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      const auto raw = static_cast<std::int16_t>(getLe(bytes, at + 2 * (f * channels + c), 2));
      sum += static_cast<float>(raw) / 32768.0f;
    }
    mono[f] = sum / static_cast<float>(channels);
  }
  return mono;
}

// Channel c of interleaved s16le frames.
std::vector<float> channelFromS16(const std::string& bytes, std::size_t at, std::size_t count,
                                  int channels, int c) {
  std::vector<float> samples(count / (2 * channels));
  for (std::size_t f = 0; f < samples.size(); ++f) {
    const auto raw = static_cast<std::int16_t>(getLe(bytes, at + 2 * (f * channels + c), 2));
    samples[f] = static_cast<float>(raw) / 32768.0f;
  }
  return samples;
}

// Reads a 16-bit PCM WAV (plain or extensible), one vector per channel. Returns false if it
// is not one.
bool readWavChannels(const char* path, std::vector<std::vector<float>>& channels, int& rateHz) {
  const std::optional<test_support::Wav16> wav = test_support::readWav16(path);
  if (!wav) return false;
  rateHz = wav->rateHz;
  const auto count = static_cast<std::size_t>(wav->channels);
  channels.assign(count, std::vector<float>(wav->interleaved.size() / count));
  for (std::size_t i = 0; i < wav->interleaved.size(); ++i) {
    channels[i % count][i / count] = static_cast<float>(wav->interleaved[i]) / 32768.0f;
  }
  return true;
}

// Reads a 16-bit PCM WAV, channels mixed to mono. Returns false if it is not one.
bool readWav(const char* path, std::vector<float>& mono, int& rateHz) {
  std::vector<std::vector<float>> channels;
  if (!readWavChannels(path, channels, rateHz)) return false;
  mono.assign(channels[0].size(), 0.0f);
  for (const auto& channel : channels)
    for (std::size_t f = 0; f < mono.size(); ++f) mono[f] += channel[f];
  for (float& sample : mono) sample /= static_cast<float>(channels.size());
  return true;
}

int generate(const char* outPath, double seconds, int rateHz, const std::vector<float>& gains) {
  const auto frames = static_cast<std::size_t>(seconds * rateHz);
  const auto channels = static_cast<std::uint32_t>(gains.size());
  // Two one-pole low passes at about 3 kHz.
  const float pole = 1.0f - std::exp(-2.0f * 3.14159265f * 3000.0f / static_cast<float>(rateHz));
  const auto leadFrames = std::min(frames, static_cast<std::size_t>(kLeadSeconds * rateHz));
  std::vector<std::vector<float>> noise(channels, std::vector<float>(frames, 0.0f));
  std::vector<float> peaks(channels, 1e-9f);
  for (std::uint32_t c = 0; c < channels; ++c) {
    std::mt19937 random(20240521 + c);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    float stage1 = 0, stage2 = 0, peak = 1e-9f;
    for (auto& sample : std::span(noise[c]).subspan(leadFrames)) {
      stage1 += pole * (white(random) - stage1);
      stage2 += pole * (stage1 - stage2);
      sample = stage2;
      peak = std::max(peak, std::fabs(sample));
    }
    peaks[c] = peak;
  }
  std::vector<std::int16_t> interleaved;
  interleaved.reserve(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float scaled = noise[c][f] / peaks[c] * 0.5f * gains[c] * 32767.0f;
      interleaved.push_back(
          static_cast<std::int16_t>(std::lround(std::clamp(scaled, -32767.0f, 32767.0f))));
    }
  }
  return test_support::writeWav16(outPath, rateHz, static_cast<int>(channels), interleaved) ? 0 : 2;
}

// The lag (0 .. recording - source) with the largest cross-correlation, by FFT.
std::size_t bestLag(const std::vector<float>& source, const std::vector<float>& recording) {
  std::size_t size = 1;
  while (size < source.size() + recording.size()) size <<= 1;
  const std::size_t bins = size / 2 + 1;
  float* time = fftwf_alloc_real(size);
  fftwf_complex* recSpectrum = fftwf_alloc_complex(bins);
  fftwf_complex* srcSpectrum = fftwf_alloc_complex(bins);
  const int n = static_cast<int>(size);
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, time, recSpectrum, FFTW_ESTIMATE);
  fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, recSpectrum, time, FFTW_ESTIMATE);

  std::fill(time, time + size, 0.0f);
  std::copy(recording.begin(), recording.end(), time);
  fftwf_execute_dft_r2c(forward, time, recSpectrum);
  std::fill(time, time + size, 0.0f);
  std::copy(source.begin(), source.end(), time);
  fftwf_execute_dft_r2c(forward, time, srcSpectrum);
  for (std::size_t k = 0; k < bins; ++k) {  // rec x conj(src)
    const float re = recSpectrum[k][0] * srcSpectrum[k][0] + recSpectrum[k][1] * srcSpectrum[k][1];
    const float im = recSpectrum[k][1] * srcSpectrum[k][0] - recSpectrum[k][0] * srcSpectrum[k][1];
    recSpectrum[k][0] = re;
    recSpectrum[k][1] = im;
  }
  fftwf_execute_dft_c2r(backward, recSpectrum, time);
  const std::size_t lastLag = recording.size() - source.size();
  const std::size_t lag = static_cast<std::size_t>(
      std::max_element(time, time + lastLag + 1) - time);

  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(time);
  fftwf_free(recSpectrum);
  fftwf_free(srcSpectrum);
  return lag;
}

// Normalised correlation of source[from, from+count) with recording[from+offset, ...).
double blockCorrelation(const std::vector<float>& source, const std::vector<float>& recording,
                        std::size_t from, std::size_t count, long offset, double* gain) {
  double cross = 0, srcEnergy = 0, recEnergy = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const long r = static_cast<long>(i) + offset;
    const double rec = (r >= 0 && r < static_cast<long>(recording.size())) ? recording[r] : 0.0;
    cross += source[i] * rec;
    srcEnergy += double(source[i]) * source[i];
    recEnergy += rec * rec;
  }
  if (gain != nullptr) *gain = srcEnergy > 0 ? std::sqrt(recEnergy / srcEnergy) : 0;
  return (srcEnergy > 0 && recEnergy > 0) ? cross / std::sqrt(srcEnergy * recEnergy) : 0.0;
}

struct Match {
  bool match = false;
  std::size_t lag = 0;
};
Match matchSignal(const std::vector<float>& source, const std::vector<float>& recording, int rateHz,
                  double minGain = kMinGain);

int compare(const char* sourcePath, const char* recordingPath) {
  std::vector<float> source;
  int rateHz = 0;
  if (!readWav(sourcePath, source, rateHz) || source.size() < kBlockFrames) {
    std::fprintf(stderr, "signal_match: %s is not a 16-bit PCM WAV\n", sourcePath);
    return 2;
  }
  std::string raw;
  if (!readFile(recordingPath, raw)) {
    std::fprintf(stderr, "signal_match: cannot read %s\n", recordingPath);
    return 2;
  }
  const std::vector<float> recording = samplesFromS16(raw, 0, raw.size() & ~std::size_t{1}, 1);
  return matchSignal(source, recording, rateHz).match ? 0 : 1;
}

// The check of one channel (see compare above), its key=value lines printed.
Match matchSignal(const std::vector<float>& source, const std::vector<float>& recording, int rateHz,
                  double minGain) {
  const std::size_t blockFrames = static_cast<std::size_t>(rateHz) / 100;  // 10 ms
  std::printf("source_frames=%zu\nrecording_frames=%zu\n", source.size(), recording.size());
  if (recording.size() < source.size() || source.size() < blockFrames) {
    std::printf("match=no (recording shorter than the source, or no whole block)\n");
    return {};
  }

  const std::size_t lag = bestLag(source, recording);
  const std::size_t blocks = source.size() / blockFrames;
  double minCorrelation = 1.0, gainSum = 0;
  std::size_t worstBlock = 0, badBlocks = 0, firstBad = blocks;
  int maxSlip = 0;
  std::size_t soundBlocks = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    double sourceEnergy = 0;
    for (std::size_t i = b * blockFrames; i < (b + 1) * blockFrames; ++i)
      sourceEnergy += double(source[i]) * source[i];
    // Silent in the source (a resampled or lossy source rings a little around its silence):
    // pass when (nearly) silent when recorded.
    if (std::sqrt(sourceEnergy / static_cast<double>(blockFrames)) < kSilentRms) {
      double recEnergy = 0;
      for (std::size_t i = b * blockFrames; i < (b + 1) * blockFrames; ++i)
        recEnergy += double(recording[lag + i]) * recording[lag + i];
      const double rms = std::sqrt(recEnergy / static_cast<double>(blockFrames));
      const double asCorrelation = rms < kSilentRms ? 1.0 : 0.0;
      if (asCorrelation < minCorrelation) minCorrelation = asCorrelation, worstBlock = b;
      if (asCorrelation < kMinBlockCorrelation) ++badBlocks, firstBad = std::min(firstBad, b);
      continue;
    }
    ++soundBlocks;
    double best = -1.0, bestGain = 0;
    int bestSlip = 0;
    for (int slip = -kMaxSlipFrames; slip <= kMaxSlipFrames; ++slip) {
      double gain = 0;
      const double c = blockCorrelation(source, recording, b * blockFrames, blockFrames,
                                        static_cast<long>(lag) + slip, &gain);
      if (c > best) best = c, bestGain = gain, bestSlip = slip;
    }
    gainSum += bestGain;
    maxSlip = std::max(maxSlip, std::abs(bestSlip));
    if (best < minCorrelation) minCorrelation = best, worstBlock = b;
    if (best < kMinBlockCorrelation) {
      ++badBlocks;
      firstBad = std::min(firstBad, b);
    }
  }
  const double gain = soundBlocks > 0 ? gainSum / static_cast<double>(soundBlocks) : 0.0;
  const bool match = badBlocks == 0 && soundBlocks > 0 && gain >= minGain && gain <= kMaxGain;
  std::printf("rate=%d\nlag=%zu\nsource_end=%zu\nblocks=%zu\nmin_corr=%.4f\n", rateHz, lag,
              lag + source.size(), blocks, minCorrelation);
  std::printf("worst_block_ms=%zu\nbad_blocks=%zu\n", worstBlock * blockFrames * 1000 / rateHz,
              badBlocks);
  if (badBlocks > 0) std::printf("first_bad_ms=%zu\n", firstBad * blockFrames * 1000 / rateHz);
  std::printf("max_slip=%d\ngain=%.3f\nmatch=%s\n", maxSlip, gain, match ? "yes" : "no");
  return {match, lag};
}

// Resamples one channel with FFmpeg's resampler (its delay trimmed by the lag search).
std::vector<float> resampled(const std::vector<float>& in, int fromHz, int toHz) {
  if (fromHz == toHz) return in;
  SwrContext* swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  std::vector<float> out;
  if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, toHz, &mono, AV_SAMPLE_FMT_FLT, fromHz,
                          0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return out;
  }
  out.resize(static_cast<std::size_t>(swr_get_out_samples(swr, static_cast<int>(in.size()))) + 64);
  auto* outPlane = reinterpret_cast<std::uint8_t*>(out.data());
  const auto* inPlane = reinterpret_cast<const std::uint8_t*>(in.data());
  const int made = swr_convert(swr, &outPlane, static_cast<int>(out.size()), &inPlane,
                               static_cast<int>(in.size()));
  int flushed = 0;
  if (made >= 0) {
    auto* tail = reinterpret_cast<std::uint8_t*>(out.data() + made);
    flushed = swr_convert(swr, &tail, static_cast<int>(out.size()) - made, nullptr, 0);
  }
  out.resize(static_cast<std::size_t>(std::max(0, made) + std::max(0, flushed)));
  swr_free(&swr);
  return out;
}

struct ChannelOptions {
  int channels = 0;  // in the recording
  int rateHz = 0;    // of the recording; 0: the source's
  std::vector<int> map;  // source channel of every recorded channel
  double minGain = kMinGain;  // lower for a server's downmix, which shares a speaker out
};

int compareChannels(const char* sourcePath, const char* recordingPath, ChannelOptions options) {
  std::vector<std::vector<float>> source;
  int sourceRateHz = 0;
  if (!readWavChannels(sourcePath, source, sourceRateHz)) {
    std::fprintf(stderr, "signal_match: %s is not a 16-bit PCM WAV\n", sourcePath);
    return 2;
  }
  if (options.rateHz == 0) options.rateHz = sourceRateHz;
  if (options.map.empty())
    for (int c = 0; c < options.channels; ++c) options.map.push_back(c);
  if (static_cast<int>(options.map.size()) != options.channels) {
    std::fprintf(stderr, "signal_match: the map names %zu channels, the recording has %d\n",
                 options.map.size(), options.channels);
    return 2;
  }
  for (const int k : options.map) {
    if (k < 0 || k >= static_cast<int>(source.size())) {
      std::fprintf(stderr, "signal_match: the source has no channel %d\n", k);
      return 2;
    }
  }
  std::string raw;
  if (!readFile(recordingPath, raw)) {
    std::fprintf(stderr, "signal_match: cannot read %s\n", recordingPath);
    return 2;
  }
  for (auto& channel : source) channel = resampled(channel, sourceRateHz, options.rateHz);
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(options.channels);
  const std::size_t bytes = raw.size() / frameBytes * frameBytes;

  bool all = true;
  std::size_t minLag = ~std::size_t{0}, maxLag = 0;
  double maxCross = 0;
  for (int c = 0; c < options.channels; ++c) {
    const int own = options.map[static_cast<std::size_t>(c)];
    const std::vector<float> recording = channelFromS16(raw, 0, bytes, options.channels, c);
    std::printf("channel=%d\nsource_channel=%d\n", c, own);
    const Match match = matchSignal(source[static_cast<std::size_t>(own)], recording, options.rateHz,
                                    options.minGain);
    all = all && match.match;
    if (!match.match) continue;
    minLag = std::min(minLag, match.lag);
    maxLag = std::max(maxLag, match.lag);
    for (std::size_t k = 0; k < source.size(); ++k) {
      if (static_cast<int>(k) == own) continue;
      const double cross = std::fabs(blockCorrelation(source[k], recording, 0, source[k].size(),
                                                      static_cast<long>(match.lag), nullptr));
      if (cross >= kMaxCrossCorrelation)
        std::printf("holds_source_channel=%zu (corr %.3f)\n", k, cross);
      maxCross = std::max(maxCross, cross);
    }
  }
  const std::size_t spread = all ? maxLag - minLag : 0;
  const bool match = all && spread <= static_cast<std::size_t>(kMaxSlipFrames) &&
                     maxCross < kMaxCrossCorrelation;
  std::printf("lag_spread=%zu\nmax_cross_corr=%.3f\nmatch=%s\n", spread, maxCross,
              match ? "yes" : "no");
  return match ? 0 : 1;
}

// "0.5,1,2" into numbers; false if any is not one.
template <typename Number>
bool parseList(const char* text, std::vector<Number>& out) {
  out.clear();
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      char* end = nullptr;
      const double value = std::strtod(item.c_str(), &end);
      if (item.empty() || *end != '\0') return false;
      out.push_back(static_cast<Number>(value));
      item.clear();
      if (*p == '\0') return true;
    } else {
      item.push_back(*p);
    }
  }
}

}  // namespace

// Where window (any length) sits in source: the source frame of its first sample.
std::size_t locate(const std::vector<float>& source, const std::vector<float>& window) {
  return bestLag(window, source);
}

int pieces(const char* sourcePath, const char* recordingPath) {
  std::vector<float> source;
  int rateHz = 0;
  std::string raw;
  if (!readWav(sourcePath, source, rateHz) || !readFile(recordingPath, raw)) {
    std::fprintf(stderr, "signal_match: cannot read %s or %s\n", sourcePath, recordingPath);
    return 2;
  }
  const std::vector<float> recording = samplesFromS16(raw, 0, raw.size() & ~std::size_t{1}, 1);
  const std::size_t block = static_cast<std::size_t>(rateHz) / 100;
  const std::size_t locateFrames = 10 * block;  // 100 ms: unique in the noise
  const std::size_t minPieceFrames = 5 * block;
  auto rms = [&](std::size_t from) {
    double energy = 0;
    for (std::size_t i = from; i < from + block; ++i) energy += double(recording[i]) * recording[i];
    return std::sqrt(energy / static_cast<double>(block));
  };
  struct Piece {
    std::size_t begin, end;
    long offset;  // source frame = recorded frame + offset
    double minCorr;
  };
  std::vector<Piece> found;
  bool inPiece = false;
  Piece piece{};
  auto close = [&](std::size_t end) {
    if (!inPiece) return;
    inPiece = false;
    // To the sample: the last sample of the piece that is not silence.
    while (end > piece.begin && recording[end - 1] == 0.0f) --end;
    piece.end = end;
    if (piece.end - piece.begin >= minPieceFrames) found.push_back(piece);
  };
  for (std::size_t at = 0; at + locateFrames <= recording.size(); at += block) {
    if (rms(at) < kSilentRms) {
      close(at);
      continue;
    }
    if (inPiece) {
      double best = -1;
      for (int slip = -kMaxSlipFrames; slip <= kMaxSlipFrames; ++slip) {
        const long from = static_cast<long>(at) + piece.offset + slip;
        if (from < 0 || from + static_cast<long>(block) > static_cast<long>(source.size())) continue;
        best = std::max(best, blockCorrelation(recording, source, at, block, piece.offset + slip, nullptr));
      }
      if (best >= kMinBlockCorrelation) {
        piece.minCorr = std::min(piece.minCorr, best);
        continue;
      }
      close(at);
    }
    // A new piece: its first sample that is not silence, and where it sits in the source.
    std::size_t begin = at;
    while (begin < at + block && recording[begin] == 0.0f) ++begin;
    if (begin + locateFrames > recording.size()) break;
    const std::vector<float> window(recording.begin() + static_cast<long>(begin),
                                    recording.begin() + static_cast<long>(begin + locateFrames));
    if (window.size() > source.size()) break;
    const std::size_t sourceBegin = locate(source, window);
    piece = {begin, begin, static_cast<long>(sourceBegin) - static_cast<long>(begin), 1.0};
    inPiece = true;
  }
  close(recording.size());
  for (const Piece& p : found) {
    std::printf("piece %zu %zu %ld %.4f\n", p.begin, p.end, static_cast<long>(p.begin) + p.offset, p.minCorr);
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: signal_match generate OUT.wav SECONDS [--rate HZ] [--channels N] [--gains G,...]\n"
               "       signal_match compare SOURCE.wav RECORDING.raw\n"
               "       signal_match compare SOURCE.wav RECORDING.raw --channels N [--rate HZ] [--map K,...]\n"
               "                 [--min-gain G]\n"
               "       signal_match pieces SOURCE.wav RECORDING.raw\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  // Options after the positional arguments, each with a value.
  int rateHz = 0, channels = 0;
  std::vector<float> gains;
  std::vector<int> map;
  double minGain = kMinGain;
  if ((argc - 4) % 2 != 0) return usage();
  for (int i = 4; i < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--rate") {
      rateHz = std::atoi(value);
      if (rateHz < 1000 || rateHz > 768000) return usage();
    } else if (option == "--channels") {
      channels = std::atoi(value);
      if (channels < 1 || channels > 32) return usage();
    } else if (option == "--gains") {
      if (!parseList(value, gains)) return usage();
    } else if (option == "--map") {
      if (!parseList(value, map)) return usage();
    } else if (option == "--min-gain") {
      minGain = std::atof(value);
      if (!(minGain > 0 && minGain <= kMaxGain)) return usage();
    } else {
      return usage();
    }
  }
  if (std::strcmp(argv[1], "generate") == 0) {
    if (!map.empty()) return usage();
    if (channels == 0) channels = gains.empty() ? 1 : static_cast<int>(gains.size());
    if (gains.empty()) gains.assign(static_cast<std::size_t>(channels), 1.0f);
    if (static_cast<int>(gains.size()) != channels) return usage();
    return generate(argv[2], std::atof(argv[3]), rateHz == 0 ? kRateHz : rateHz, gains);
  }
  if (std::strcmp(argv[1], "pieces") == 0) {
    if (argc != 4) return usage();
    return pieces(argv[2], argv[3]);
  }
  if (std::strcmp(argv[1], "compare") == 0) {
    if (!gains.empty()) return usage();
    if (channels == 0 && rateHz == 0 && map.empty() && minGain == kMinGain)
      return compare(argv[2], argv[3]);
    if (channels == 0) return usage();
    return compareChannels(argv[2], argv[3], {channels, rateHz, map, minGain});
  }
  return usage();
}
