// libFuzzer target: the beat detector fed arbitrary spectra and playback times through its
// direct source. Checks that every pass returns a tempo below 200 and, under UBSan, that no
// value (NaN, infinities, huge or negative magnitudes, times that jump or go back) reaches an
// undefined conversion.
//
// Input: byte 0 picks the source's frames per second (see kRates); then records of 33 bytes,
// one per detector pass: a time code (kTimeCodes) and 32 band codes (decodeBand), each code
// filling its band's 32 spectrum values.

#include <cmath>
#include <cstdint>
#include <limits>

#include "beat/beat_detector.h"
#include "beat/tempo_list.h"
#include "tests/support/direct_source.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr int kBands = 32;
constexpr std::size_t kRecordBytes = 1 + kBands;

// A normal stream's rates, and conversions that fail or make nonsense.
constexpr int kRates[] = {44100, 22050, 1, 0, -44100, std::numeric_limits<int>::max()};

float decodeBand(std::uint8_t code) {
  switch (code) {
    case 255: return std::numeric_limits<float>::quiet_NaN();
    case 254: return std::numeric_limits<float>::infinity();
    case 253: return -1.0f;
    case 252: return 1e30f;
    case 251: return std::numeric_limits<float>::denorm_min();
    default: return static_cast<float>(code) / 64.0f;  // 0 .. about 3.9
  }
}

// Applies a time code to the source: most codes step forward by up to 250 ms; a few jump back,
// far ahead (past 2^32 ms), to an invalid position, or make the spectrum read fail.
void applyTime(test_support::DirectSource& source, std::uint8_t code, std::uint64_t& timeMs) {
  source.spectrumFails = false;
  switch (code) {
    case 255: timeMs = timeMs > 5000 ? timeMs - 5000 : 0; break;
    case 254: timeMs += std::uint64_t{1} << 32; break;
    case 253: source.position = beat::kInvalidFrames; return;
    case 252: source.spectrumFails = true; break;
    default: timeMs += code; break;
  }
  // The position of a 44.1 kHz stream, whatever rate the conversion claims.
  source.position = timeMs * 441 / 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  test_support::DirectSource source;
  source.rate = kRates[data[0] % (sizeof(kRates) / sizeof(kRates[0]))];
  beat::TempoList tempoList;
  beat::BandBeatFlags flags;
  beat::BeatDetector detector(source, tempoList, flags);

  std::uint64_t timeMs = 0;
  for (std::size_t at = 1; at + kRecordBytes <= size; at += kRecordBytes) {
    applyTime(source, data[at], timeMs);
    for (int band = 0; band < kBands; ++band) source.setBand(band, decodeBand(data[at + 1 + band]));
    const unsigned bpm = detector.process();
    FUZZ_CHECK(bpm < 200, "tempo %u", bpm);
  }
  return 0;
}
