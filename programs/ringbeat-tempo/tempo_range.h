#pragma once
// The user's tempo range: an answer folded into it by octaves, the usual remedy for a tempo
// heard at half or twice the music's (a DJ asks for 70-140 or 85-170).

namespace tempo_tool {

struct TempoRange {
  double minBpm = 0.0;  // 0: no lower bound
  double maxBpm = 0.0;  // 0: no upper bound; with both set, maxBpm >= 2 x minBpm
};

// bpm halved while above maxBpm, then doubled while below minBpm: with both bounds, an octave
// of bpm inside the range, bpm itself when it is inside already. 0 (no tempo) and a range
// without bounds give bpm unchanged. Exact: doubling and halving lose nothing.
double foldIntoRange(double bpm, TempoRange range);

}  // namespace tempo_tool
