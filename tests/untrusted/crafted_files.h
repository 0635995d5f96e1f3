#pragma once
// Byte-level builders for crafted media files: containers whose headers claim sizes the file
// does not hold.

#include <cstdint>
#include <filesystem>
#include <string>

namespace untrusted_test {

// Integers as bytes.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string be32(std::uint32_t value);

// A RIFF chunk: id, the declared size, then body (which may be shorter than declared).
std::string riffChunk(const std::string& id, std::uint32_t declaredBytes, const std::string& body);

// A 16-bit PCM WAV: RIFF header and fmt chunk for rate and channels, then `chunksBeforeData`
// as given, then a data chunk declaring declaredDataBytes and holding realFrames of a 440 Hz
// tone. The RIFF size claims 4 GiB whenever the data size does not fit the file.
std::string wav16(int rateHz, int channels, std::uint32_t declaredDataBytes,
                  std::uint32_t realFrames, const std::string& chunksBeforeData = "");

// A Matroska element whose size claims `missingBytes` more than body holds.
std::string ebml(std::uint32_t id, const std::string& body, std::uint64_t missingBytes = 0);
// A Matroska element of unknown size (allowed for segments and clusters).
std::string ebmlUnknownSize(std::uint32_t id, const std::string& body);
std::string ebmlUint(std::uint32_t id, std::uint64_t value);

// A Matroska file with one 16-bit stereo 44.1 kHz PCM track. `trackExtra` is appended to the
// track entry, which (with its track list) claims trackExtraMissing more bytes than it holds;
// `clusterBody` follows in a cluster of unknown size.
std::string matroskaPcm(const std::string& trackExtra, std::uint64_t trackExtraMissing,
                        const std::string& clusterBody);
// A SimpleBlock of the track above holding `data`, claiming missingBytes more.
std::string matroskaBlock(const std::string& data, std::uint64_t missingBytes = 0);

// An ID3v2.3 tag whose header declares declaredBytes and that holds `frames`.
std::string id3v2Tag(std::uint32_t declaredBytes, const std::string& frames);
// An ID3v2.3 frame: id, the declared body size, then body (which may be shorter).
std::string id3v2Frame(const std::string& id, std::uint32_t declaredBytes, const std::string& body);

// Replaces 4 bytes at the first occurrence of `tag` plus `offset` with a big-endian value;
// false when tag is absent. For patching atoms of files the ffmpeg command line made.
bool patchBe32After(std::string& bytes, const std::string& tag, std::size_t offset,
                    std::uint32_t value);

}  // namespace untrusted_test
