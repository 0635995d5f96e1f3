#include "beat/tempo_list.h"

namespace beat {

void TempoList::append(unsigned bpm) {
  if (bpm >= kValueLimit) return;
  ++countByBpm_[bpm];
  ++size_;
}

// With counts of one 0 and two 120s, mid is 1; seen is 1 at 0 and 3 at 120, so 120 is returned.
unsigned TempoList::median() {
  const std::uint64_t mid = size_ / 2;
  std::uint64_t seen = 0;
  for (unsigned bpm = 0; bpm < kValueLimit; ++bpm) {
    seen += countByBpm_[bpm];
    if (seen > mid) return bpm;
  }
  return 0;  // unreachable: the counts add up to size_ > mid
}

}  // namespace beat
