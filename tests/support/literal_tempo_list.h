#pragma once
// The tempo list exactly as first designed: every value in a deque, the median selected with
// std::nth_element over all of it on every read. Reference for tests and benchmarks only.

#include <algorithm>
#include <cstdint>
#include <deque>

#include "beat/tempo_list.h"

namespace test_support {

class LiteralTempoList final : public beat::TempoValues {
 public:
  void append(unsigned bpm) override { values_.push_back(bpm); }
  unsigned median() override {
    const auto mid = static_cast<std::ptrdiff_t>(values_.size() / 2);
    std::nth_element(values_.begin(), values_.begin() + mid, values_.end());
    return values_[static_cast<std::size_t>(mid)];
  }
  std::uint64_t size() const override { return values_.size(); }

 private:
  std::deque<unsigned> values_{0u};
};

}  // namespace test_support
