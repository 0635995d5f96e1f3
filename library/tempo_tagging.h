#pragma once
// A tempo written into a music file safely: into a copy beside it (safe_replace.h), the copy
// checked against the original (the same decoded samples, the same tags but the tempo, the
// same pictures, the tempo read back), and only then renamed over it.

#include <string>

#include "audio/media_digest.h"
#include "library/safe_replace.h"

namespace library {

// Writes bpm into path's tag (tag_writer.h). snapshot: taken before path was analysed, so a
// file changed since is refused. Returns an empty string, or why the file is left as it was.
// damage, when set, gets what the reading of the original's audio met (damageOf), or "".
std::string writeTempoSafely(const std::string& path, double bpm, const FileSnapshot& snapshot,
                             std::string* damage = nullptr);

// "analysed with a damaged stretch (...)" when the decoding of a file met damage (packets that
// failed, read errors skipped, audio shorter than its header says), or "".
std::string damageOf(const audio::MediaDigest& digest);

// The same from the counts of a reading: packets that failed or read errors skipped, the frames
// decoded, the length the header states (0: none), at rateHz.
std::string damageOf(std::uint64_t damagedPackets, std::uint64_t decodedFrames,
                     std::uint64_t declaredFrames, int rateHz);

}  // namespace library
