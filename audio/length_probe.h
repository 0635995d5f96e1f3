#pragma once
// The exact number of frames a stream's playback delivers, found without decoding.

#include <cstdint>

namespace audio {

class MediaInput;

// Walks the stream's packets (demuxing only) and adds up their durations, less the samples the
// decoder will trim (encoder delay and padding marked by the demuxer, discarded packets). FLAC
// with a sample count in its header is taken from the header. Consumes the input's packets: use
// a fresh MediaInput for decoding. Any thread.
std::uint64_t probeLengthFrames(MediaInput& input);

}  // namespace audio
