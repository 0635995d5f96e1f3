#include "beat/tempo_scan.h"

#include <cstdint>

#include "audio/engine.h"
#include "audio/test_clock.h"
#include "beat/beat_detector.h"
#include "beat/engine_playback_source.h"
#include "beat/tempo_list.h"

namespace beat {

// A device keeps the clock it was initialised with, so the manual clock has to be enabled first.
int startOfflineEngine() {
  audio::enableManualClock();
  if (!audio::init(audio::kSilentDevice, 44100, 0)) return audio::errorGetCode();
  return audio::kOk;
}

TempoScanResult scanTempo(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress) {
  TempoScanResult result;
  const audio::Handle stream = audio::streamCreateFile(path, 0, 0, audio::kStreamDefault);
  if (stream == 0 || !audio::channelPlay(stream, false)) {
    result.errorCode = audio::errorGetCode();
    return result;
  }

  EnginePlaybackSource source(stream);
  TempoList list;
  BandBeatFlags flags;
  BeatDetector detector(source, list, flags);

  const std::uint64_t lengthBytes = source.lengthBytes();
  const double lengthSeconds = audio::channelBytes2Seconds(stream, lengthBytes);
  if (lengthBytes == kInvalidBytes || lengthSeconds < 0.0) {
    result.errorCode = audio::errorGetCode();
    return result;
  }
  const auto lengthTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(lengthSeconds));

  std::uint64_t positionBytes = source.positionBytes();
  std::chrono::nanoseconds nextRow = options.rowInterval;
  while (positionBytes < lengthBytes) {
    audio::advanceClock(options.passPeriod);
    result.audioTime += options.passPeriod;
    result.finalBpm = detector.process();
    ++result.passes;
    positionBytes = source.positionBytes();
    if (positionBytes == kInvalidBytes) {
      result.errorCode = audio::errorGetCode();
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

}  // namespace beat
