#pragma once
// The one conversion from a clock's time to frames, and the one rule for the position.

#include <cstdint>

namespace audio {

// The frames a clock at rateHz has passed elapsedNs after its start: floor(elapsedNs x rateHz
// / 1e9), in 128 bits so that hours at any rate cannot overflow. Pure; any thread.
constexpr std::uint64_t framesAfterNs(std::uint64_t elapsedNs, int rateHz) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsedNs) *
                                    static_cast<unsigned>(rateHz) / 1'000'000'000);
}

// The position reported for a heard frame: heard itself, but exactly the length once the
// last frame has been heard, or once decoding has ended (done) and heard has reached the
// frames it gave (decodedFrames; a file that decodes short of its length). Pure; any thread.
constexpr std::uint64_t positionFrames(std::uint64_t heard, std::uint64_t lengthFrames, bool done,
                                       std::uint64_t decodedFrames) {
  return heard >= lengthFrames || (done && heard >= decodedFrames) ? lengthFrames : heard;
}

}  // namespace audio
