// libFuzzer target: arbitrary bytes as the file a user picked. Stream creation, then a full
// decode on the manual clock to the end and past it, with spectrum and level reads on the way.
//
// Input: byte 0 picks the file name's extension (a probing hint, see kExtensions; the seed
// script uses the same list), the rest is the file. Every promise the engine makes about a
// stream it opened is checked: a sane rate and channel count, a position that is a monotonic
// frame never above the length and equal to it once the clock has passed it, finite
// non-negative spectra, levels in 0..1.
//
// It drives the engine's Stream below the handle table: handles are never reused, and one
// process gets 65536 of them, fewer than a long fuzzing run opens streams.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/level.h"
#include "audio/media_input.h"
#include "audio/playback.h"
#include "audio/sample_ring.h"
#include "audio/silent_output.h"
#include "audio/spectrum.h"
#include "audio/stream.h"
#include "audio/manual_clock.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Keep in step with tests/fuzz/make_seed_corpus.sh.
constexpr const char* kExtensions[] = {"wav", "flac", "mp3", "ogg",  "opus", "m4a", "aac",
                                       "mka", "wv",   "aiff", "au",  "caf",  "ac3", ""};
constexpr std::size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);
constexpr int kCheckpoints = 24;

// Made once for the whole run, as the fuzzer calls in one input after another.
audio::ManualClock* manualClock = nullptr;
audio::OutputDevice* device = nullptr;
std::filesystem::path folder;

std::int64_t framesToNs(std::uint64_t frames, int rateHz) {
  return static_cast<std::int64_t>((static_cast<__int128>(frames) * 1'000'000'000 + rateHz - 1) /
                                   rateHz);
}

void checkReadsAt(audio::Stream& stream, std::int64_t position) {
  const auto channels = static_cast<std::size_t>(stream.channels());
  std::vector<float> frames(audio::kSpectrumFrames * channels);
  stream.readFrames(position - audio::kSpectrumFrames / 2, audio::kSpectrumFrames, frames.data());
  std::vector<float> mono(audio::kSpectrumFrames);
  for (std::size_t f = 0; f < mono.size(); ++f) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
    mono[f] = sum / static_cast<float>(channels);
  }
  std::vector<float> spectrum(audio::kSpectrumBins);
  audio::computeSpectrum(mono.data(), spectrum.data());
  for (float v : spectrum) FUZZ_CHECK(std::isfinite(v) && v >= 0.0f, "spectrum value %g", v);

  const auto levelFrames = static_cast<std::uint64_t>(stream.rateHz() / 20);
  std::vector<float> samples(levelFrames * channels);
  stream.readFrames(position - static_cast<std::int64_t>(levelFrames), levelFrames, samples.data());
  float levels[audio::kMaxChannels];
  audio::computeRmsLevels(samples.data(), levelFrames, stream.channels(), levels);
  for (std::size_t c = 0; c < channels; ++c) {
    FUZZ_CHECK(std::isfinite(levels[c]) && levels[c] >= 0.0f && levels[c] <= 1.0f,
               "level %g of channel %zu", levels[c], c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  audio::setUpFfmpeg();  // as the programs do
  manualClock = new audio::ManualClock;
  device = audio::makeSilentOutput(manualClock).release();
  std::string pattern = (std::filesystem::temp_directory_path() / "ringbeat-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char* extension = kExtensions[data[0] % kExtensionCount];
  const auto path = folder / (std::string("input") + (*extension ? "." : "") + extension);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  audio::Stream* stream = nullptr;
  const int created = audio::Stream::create(path, device, &stream);
  if (created != audio::kOk) {
    FUZZ_CHECK(created == audio::kErrorFileOpen || created == audio::kErrorFileFormat ||
                   created == audio::kErrorMemory,
               "refused with unexpected code %d", created);
    return 0;
  }
  const int rate = stream->rateHz();
  FUZZ_CHECK(rate > 0 && rate <= 768000, "rate %d", rate);
  FUZZ_CHECK(stream->channels() >= 1 && stream->channels() <= audio::kMaxChannels, "channels %d",
             stream->channels());
  const std::uint64_t length = stream->lengthFrames();

  FUZZ_CHECK(stream->play(false) == audio::kOk, "play failed");
  const std::int64_t startNs = manualClock->now().count();
  std::uint64_t previous = 0;
  for (int k = 0; k <= kCheckpoints + 1; ++k) {
    // Evenly to the length, then a tenth of a second past it.
    const std::uint64_t frame =
        k <= kCheckpoints ? static_cast<std::uint64_t>(static_cast<unsigned __int128>(length) * k /
                                                       kCheckpoints)
                          : length + static_cast<std::uint64_t>(rate / 10);
    const std::int64_t targetNs = startNs + framesToNs(frame, rate);
    const std::int64_t nowNs = manualClock->now().count();
    if (targetNs > nowNs) manualClock->advance(std::chrono::nanoseconds(targetNs - nowNs));

    const std::uint64_t position = stream->positionFrames();
    FUZZ_CHECK(position <= length, "position %llu above length %llu",
               static_cast<unsigned long long>(position), static_cast<unsigned long long>(length));
    FUZZ_CHECK(position >= previous, "position went back from %llu to %llu",
               static_cast<unsigned long long>(previous), static_cast<unsigned long long>(position));
    if (frame >= length) {
      FUZZ_CHECK(position == length, "clock past the length %llu but position %llu",
                 static_cast<unsigned long long>(length), static_cast<unsigned long long>(position));
    }
    previous = position;
    checkReadsAt(*stream, static_cast<std::int64_t>(position));
  }
  stream->shutdown();
  delete stream;  // as its engine would
  return 0;
}
