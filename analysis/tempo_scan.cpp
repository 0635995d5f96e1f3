#include "analysis/tempo_scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/engine.h"
#include "beat/engine_analysis_source.h"
#include "beat/spectra_ahead.h"

namespace analysis {

using beat::EngineAnalysisSource;
using beat::kInvalidBytes;
using beat::AnalysisSource;
using beat::SpectraAhead;

namespace {

// The passes of a scan over source, which advance() moves on by one pass period and whose failed
// read errorCode() explains; shared by both ways of scanning, so they differ only in where the
// spectra and positions come from.
template <class Advance, class ErrorCode>
TempoScanResult runPasses(AnalysisSource& source, double lengthSeconds, Advance advance,
                          ErrorCode errorCode, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  TempoScanResult result;
  // The scan moves the clock itself (advance), so the session's passes need no pause.
  AnalysisSession session(source, AnalysisSession::Sleeper{});

  const std::uint64_t lengthBytes = source.lengthBytes();
  const auto lengthTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(lengthSeconds));

  std::vector<float> spectrum(options.onSpectrum ? beat::kSpectrumValues : 0);
  std::uint64_t positionBytes = source.positionBytes();
  std::chrono::nanoseconds nextRow = options.rowInterval;
  while (positionBytes < lengthBytes) {
    advance();
    result.audioTime += options.passPeriod;
    if (options.onSpectrum) {
      if (!source.readSpectrum(spectrum.data())) std::fill(spectrum.begin(), spectrum.end(), 0.0f);
      options.onSpectrum(spectrum.data(), result.audioTime);
    } else {
      result.finalBpm = session.detectTempo();
    }
    ++result.passes;
    positionBytes = source.positionBytes();
    if (positionBytes == kInvalidBytes) {
      result.errorCode = errorCode();
      return result;
    }
    for (; nextRow <= result.audioTime && nextRow <= lengthTime; nextRow += options.rowInterval) {
      onRow(TempoRow{nextRow, result.finalBpm});
    }
    if (onProgress && lengthBytes > 0) {
      onProgress(static_cast<double>(positionBytes) / static_cast<double>(lengthBytes));
    }
  }
  return result;
}

TempoScanResult scanOnEngine(const std::filesystem::path& path, const TempoScanOptions& options,
                             const std::function<void(const TempoRow&)>& onRow,
                             const std::function<void(double)>& onProgress) {
  TempoScanResult result;
  audio::Engine engine(audio::Clock::kManual);
  if (!engine.init(audio::kSilentDevice, 44100, 0)) {
    result.errorCode = engine.errorGetCode();
    return result;
  }
  const audio::Handle stream = engine.streamCreateFile(path, 0, 0, audio::kStreamDefault);
  if (stream == 0 || !engine.channelPlay(stream, false)) {
    result.errorCode = engine.errorGetCode();
    return result;
  }
  EngineAnalysisSource source(engine, stream);
  const std::uint64_t lengthBytes = source.lengthBytes();
  const double lengthSeconds = engine.channelBytes2Seconds(stream, lengthBytes);
  if (lengthBytes == kInvalidBytes || lengthSeconds < 0.0) {
    result.errorCode = engine.errorGetCode();
    return result;
  }
  return runPasses(
      source, lengthSeconds, [&] { engine.advanceClock(options.passPeriod); },
      [&engine] { return engine.errorGetCode(); }, options, onRow, onProgress);
}

TempoScanResult scanAhead(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  std::unique_ptr<SpectraAhead> source;
  if (const int opened = SpectraAhead::open(path, options.passPeriod, options.spectrumJobs, &source);
      opened != audio::kOk) {
    TempoScanResult result;
    result.errorCode = opened;
    return result;
  }
  const double lengthSeconds = source->bytesToSeconds(source->lengthBytes());
  return runPasses(
      *source, lengthSeconds, [&source] { source->advance(); }, [] { return int{audio::kOk}; },
      options, onRow, onProgress);
}

}  // namespace

TempoScanResult scanTempo(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  return options.spectrumJobs >= 1 ? scanAhead(path, options, onRow, onProgress)
                                   : scanOnEngine(path, options, onRow, onProgress);
}

}  // namespace analysis
