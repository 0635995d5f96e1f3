#include "analysis/tempo_scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/engine.h"
#include "analysis/engine_analysis_source.h"
#include "analysis/spectra_ahead.h"

namespace analysis {

using analysis::EngineAnalysisSource;
using beat::kInvalidFrames;
using beat::AnalysisSource;
using analysis::SpectraAhead;

namespace {

// The passes of a scan over source, which advance() moves on by one pass period and whose failed
// read errorCode() explains; shared by both ways of scanning, so they differ only in where the
// spectra and positions come from. Each pass reads one spectrum (but those onSpectrum is not
// given, where skipsUnread: the source computed none), and its position is the one the next
// pass's end test sees. inPlace, where the source holds the current spectrum itself, gives it
// to onSpectrum without a copy (nullptr: read it into a frame).
template <class Advance, class ErrorCode, class InPlace>
TempoScanResult runPasses(AnalysisSource& source, Advance advance, ErrorCode errorCode,
                          bool skipsUnread, InPlace inPlace, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  TempoScanResult result;
  const std::uint64_t lengthFrames = source.lengthFrames();
  const std::uint64_t startFrames = source.positionFrames();
  if (lengthFrames == kInvalidFrames || startFrames == kInvalidFrames || source.rateHz() <= 0) {
    result.errorCode = errorCode();
    return result;
  }
  // The scan moves the clock itself (advance), so the session's passes need no pause.
  AnalysisSession session(source, AnalysisSession::Sleeper{});
  const auto lengthTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(static_cast<double>(lengthFrames) /
                                    static_cast<double>(source.rateHz())));

  beat::SpectrumFrame frame;
  std::uint64_t positionFrames = startFrames;
  std::chrono::nanoseconds nextRow = options.rowInterval;
  while (positionFrames < lengthFrames) {
    advance();
    result.audioTime += options.passPeriod;
    const bool wanted = !options.onSpectrum || options.spectrumStride <= 1 ||
                        result.passes % options.spectrumStride == 0;
    const float* held = nullptr;
    if (!wanted && skipsUnread) {
      // Its spectrum was never computed: only its position, which the end test needs.
      frame.positionFrames = source.positionFrames();
    } else if (options.onSpectrum && (held = inPlace()) != nullptr) {
      frame.positionFrames = source.positionFrames();
    } else if (!source.readSpectrum(&frame)) {
      result.errorCode = errorCode();
      return result;
    }
    if (!options.onSpectrum) {
      result.finalBpm = session.detectTempo(frame);
    } else if (wanted) {
      options.onSpectrum(held != nullptr ? held : frame.magnitudes.data(), result.audioTime);
    }
    ++result.passes;
    positionFrames = frame.positionFrames;
    for (; nextRow <= result.audioTime && nextRow <= lengthTime; nextRow += options.rowInterval) {
      onRow(TempoRow{nextRow, result.finalBpm});
    }
    if (onProgress && lengthFrames > 0) {
      onProgress(static_cast<double>(positionFrames) / static_cast<double>(lengthFrames));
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
  EngineAnalysisSource source(engine, stream, options.spectrumPrecision);
  return runPasses(
      source, [&] { engine.advanceClock(options.passPeriod); },
      [&engine] { return engine.errorGetCode(); }, false, [] { return static_cast<const float*>(nullptr); },
      options, onRow, onProgress);
}

TempoScanResult scanAhead(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  std::unique_ptr<SpectraAhead> source;
  const std::uint64_t stride = options.onSpectrum ? std::max<std::uint64_t>(1, options.spectrumStride) : 1;
  if (const int opened = SpectraAhead::open(path, options.passPeriod, options.cores, &source, stride,
                                            options.spectrumPrecision);
      opened != audio::kOk) {
    TempoScanResult result;
    result.errorCode = opened;
    return result;
  }
  TempoScanResult result = runPasses(
      *source, [&source] { source->advance(); }, [] { return int{audio::kOk}; }, true,
      [&source] { return source->spectrum(); }, options, onRow, onProgress);
  const SpectraAhead::DecodingDamage damage = source->decodingDamage();
  result.damagedPackets = damage.damagedPackets;
  result.decodedFrames = damage.decodedFrames;
  result.declaredFrames = damage.declaredFrames;
  result.rateHz = source->rateHz();
  return result;
}

}  // namespace

TempoScanResult scanTempo(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  return options.cores >= 1 ? scanAhead(path, options, onRow, onProgress)
                                   : scanOnEngine(path, options, onRow, onProgress);
}

}  // namespace analysis
