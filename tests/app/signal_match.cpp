// Test signal for the playback tests, and the check that a recording holds it whole.
//
//   signal_match generate OUT.wav SECONDS
//       Writes a 16-bit mono WAV at 44100 Hz: 100 ms of silence, then seeded low-passed noise.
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

#include <fftw3.h>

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
#include <vector>

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockFrames = kRateHz / 100;  // 10 ms
constexpr int kMaxSlipFrames = 1;
constexpr double kMinBlockCorrelation = 0.9;
// The recording's level against the source's, averaged over the blocks with sound: played at
// full scale it is 1 (measured 1.000), so a quieter or louder playback fails.
constexpr double kMinGain = 0.9;
constexpr double kMaxGain = 1.1;
constexpr double kLeadSeconds = 0.1;
constexpr double kSilentRms = 0.01;  // a silent block's recording must stay below this

void putLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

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

// Reads a 16-bit PCM WAV, channels mixed to mono. Returns false if it is not one.
bool readWav(const char* path, std::vector<float>& mono, int& rateHz) {
  std::string bytes;
  if (!readFile(path, bytes) || bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 4, "WAVE") != 0)
    return false;
  int channels = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = getLe(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > bytes.size()) return false;
    if (id == "fmt " && size >= 16) {
      if (getLe(bytes, body, 2) != 1 || getLe(bytes, body + 14, 2) != 16) return false;
      channels = static_cast<int>(getLe(bytes, body + 2, 2));
      rateHz = static_cast<int>(getLe(bytes, body + 4, 4));
    } else if (id == "data" && channels > 0) {
      mono = samplesFromS16(bytes, body, size, channels);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

int generate(const char* outPath, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRateHz);
  std::mt19937 random(20240521);
  std::uniform_real_distribution<float> white(-1.0f, 1.0f);
  // Two one-pole low passes at about 3 kHz.
  const float pole = 1.0f - std::exp(-2.0f * 3.14159265f * 3000.0f / kRateHz);
  const auto leadFrames = std::min(frames, static_cast<std::size_t>(kLeadSeconds * kRateHz));
  std::vector<float> noise(frames, 0.0f);
  float stage1 = 0, stage2 = 0, peak = 1e-9f;
  for (auto& sample : std::span(noise).subspan(leadFrames)) {
    stage1 += pole * (white(random) - stage1);
    stage2 += pole * (stage1 - stage2);
    sample = stage2;
    peak = std::max(peak, std::fabs(sample));
  }
  std::string wav = "RIFF";
  putLe(wav, static_cast<std::uint32_t>(36 + 2 * frames), 4);
  wav += "WAVEfmt ";
  putLe(wav, 16, 4);
  putLe(wav, 1, 2);  // PCM
  putLe(wav, 1, 2);  // mono
  putLe(wav, kRateHz, 4);
  putLe(wav, kRateHz * 2, 4);
  putLe(wav, 2, 2);
  putLe(wav, 16, 2);
  wav += "data";
  putLe(wav, static_cast<std::uint32_t>(2 * frames), 4);
  for (const float sample : noise) {
    const auto value = static_cast<std::int16_t>(std::lround(sample / peak * 0.5f * 32767.0f));
    putLe(wav, static_cast<std::uint16_t>(value), 2);
  }
  std::ofstream out(outPath, std::ios::binary);
  out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  return out ? 0 : 2;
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
  std::printf("source_frames=%zu\nrecording_frames=%zu\n", source.size(), recording.size());
  if (recording.size() < source.size()) {
    std::printf("match=no (recording shorter than the source)\n");
    return 1;
  }

  const std::size_t lag = bestLag(source, recording);
  const std::size_t blocks = source.size() / kBlockFrames;
  double minCorrelation = 1.0, gainSum = 0;
  std::size_t worstBlock = 0, badBlocks = 0, firstBad = blocks;
  int maxSlip = 0;
  std::size_t soundBlocks = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    double sourceEnergy = 0;
    for (std::size_t i = b * kBlockFrames; i < (b + 1) * kBlockFrames; ++i)
      sourceEnergy += double(source[i]) * source[i];
    if (sourceEnergy == 0) {  // silent in the source: pass when (nearly) silent when recorded
      double recEnergy = 0;
      for (std::size_t i = b * kBlockFrames; i < (b + 1) * kBlockFrames; ++i)
        recEnergy += double(recording[lag + i]) * recording[lag + i];
      const double rms = std::sqrt(recEnergy / kBlockFrames);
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
      const double c = blockCorrelation(source, recording, b * kBlockFrames, kBlockFrames,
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
  const bool match = badBlocks == 0 && soundBlocks > 0 && gain >= kMinGain && gain <= kMaxGain;
  std::printf("rate=%d\nlag=%zu\nsource_end=%zu\nblocks=%zu\nmin_corr=%.4f\n", rateHz, lag,
              lag + source.size(), blocks, minCorrelation);
  std::printf("worst_block_ms=%zu\nbad_blocks=%zu\n", worstBlock * kBlockFrames * 1000 / rateHz,
              badBlocks);
  if (badBlocks > 0) std::printf("first_bad_ms=%zu\n", firstBad * kBlockFrames * 1000 / rateHz);
  std::printf("max_slip=%d\ngain=%.3f\nmatch=%s\n", maxSlip, gain, match ? "yes" : "no");
  return match ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
    return generate(argv[2], std::atof(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: signal_match generate OUT.wav SECONDS\n"
               "       signal_match compare SOURCE.wav RECORDING.raw\n");
  return 2;
}
