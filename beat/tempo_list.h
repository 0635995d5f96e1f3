#pragma once
// A detector's list of per-band tempo values and its median.
//
// The list keeps every value appended since it was made (plus its initial 0) and is never
// trimmed. Only the median is ever read, so the list is stored as a count per tempo value:
// appending is one increment and the median one walk over 200 counters, whatever the time
// played. The result is exactly the element std::nth_element would put at index size / 2.

#include <array>
#include <cstdint>

namespace beat {

// What the detector needs of a tempo list. Implementations are never deleted through this base.
class TempoValues {
 public:
  // Appends one tempo in beats per minute.
  virtual void append(unsigned bpm) = 0;
  // The element at index size / 2 of the values in ascending order (the upper middle one for
  // an even count). The list is never empty.
  virtual unsigned median() = 0;
  // Number of values held, the initial 0 included.
  virtual std::uint64_t size() const = 0;

 protected:
  constexpr TempoValues() = default;
  ~TempoValues() = default;
};

class TempoList final : public TempoValues {
 public:
  // Tempi are below this; the detector appends 30..199, the list starts with one 0.
  static constexpr unsigned kValueLimit = 200;

  // Holds the single value 0.
  constexpr TempoList() : countByBpm_{}, size_(1) { countByBpm_[0] = 1; }

  // bpm must be below kValueLimit; larger values are not stored. Calling thread only.
  void append(unsigned bpm) override;
  unsigned median() override;
  std::uint64_t size() const override { return size_; }

  // How many times bpm has been appended (the initial 0 counts once).
  std::uint64_t count(unsigned bpm) const { return bpm < kValueLimit ? countByBpm_[bpm] : 0; }

 private:
  std::array<std::uint64_t, kValueLimit> countByBpm_;
  std::uint64_t size_;
};

}  // namespace beat
