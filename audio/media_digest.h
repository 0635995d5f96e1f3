#pragma once
// What a file's audio and tags amount to, read through the engine's safe opening: to check that
// a rewritten copy of a file (a tag added) still holds the same music, tags and pictures.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace audio {

struct MediaDigest {
  // The decoded samples of the audio stream: their count, and a 64-bit hash of their values
  // with the stream's rate and channel count (two files whose decoded samples differ anywhere
  // differ here but by a hash collision).
  int rateHz = 0;
  int channels = 0;
  std::uint64_t frames = 0;
  std::uint64_t samplesHash = 0;
  bool decodedToTheEnd = false;  // false when the rest of the file could not be read
  // Damage met on the way: packets that failed to decode (each stood in by silence) and read
  // errors skipped; and the length the container's header states, in frames (0 when it states
  // none, or FFmpeg only guessed it from the bit rate), against which frames falls short in a
  // truncated file.
  std::uint64_t damagedPackets = 0;
  std::uint64_t declaredFrames = 0;
  // Every metadata entry FFmpeg reads, of the file and of each stream: "KEY=VALUE" with the
  // key lower-cased, prefixed "sN:" for stream N; in order.
  std::vector<std::string> tags;
  // The bytes of each attached picture (cover art), in stream order.
  std::vector<std::string> pictures;
};

// Reads path in full. Returns kOk and fills *digest, or the code the file's opening failed
// with (kErrorFileOpen, kErrorFileFormat, kErrorMemory). Any thread.
int digestMedia(const std::filesystem::path& path, MediaDigest* digest);

}  // namespace audio
