#include "programs/ringbeat-tempo/tempo_range.h"

namespace tempo_tool {

double foldIntoRange(double bpm, TempoRange range) {
  if (!(bpm > 0.0)) return bpm;
  if (range.maxBpm > 0.0) {
    while (bpm > range.maxBpm) bpm /= 2.0;
  }
  if (range.minBpm > 0.0) {
    while (bpm < range.minBpm) bpm *= 2.0;
  }
  return bpm;
}

}  // namespace tempo_tool
