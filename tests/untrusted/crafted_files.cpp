/*
 * Builds WAV, Matroska and ID3v2 bytes in memory, from the inside out: integer and element helpers
 * return strings, and the outer builders join them. A declared size is either passed in or
 * computed as the real size plus a shortfall, so a header can promise more than follows it.
 * patchBe32After works the other way, overwriting a field in bytes the caller already has.
 */
#include "tests/untrusted/crafted_files.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace untrusted_test {

namespace {

// Big-endian with leading zero bytes dropped, since an EBML ID carries its own length: 0x4286
// gives 42 86, and 0xA3 gives the single byte A3.
std::string idBytes(std::uint32_t id) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((id >> shift) & 0xff);
    if (!out.empty() || byte != 0) out += byte;
  }
  return out;
}

// EBML sizes are written in 8 bytes whatever their value: one marker byte, 7 of value.
std::string ebmlSize(std::uint64_t size) {
  std::string out(1, '\x01');
  for (int shift = 48; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
  return out;
}

std::string ebmlString(std::uint32_t id, const std::string& text) { return ebml(id, text); }

// memcpy takes the float's bit pattern, which then goes out big-endian like other EBML data.
std::string ebmlFloat32(std::uint32_t id, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return ebml(id, be32(bits));
}

}  // namespace

std::string le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

std::string be32(std::uint32_t value) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

std::string riffChunk(const std::string& id, std::uint32_t declaredBytes, const std::string& body) {
  return id + le32(declaredBytes) + body;
}

std::string wav16(int rateHz, int channels, std::uint32_t declaredDataBytes,
                  std::uint32_t realFrames, const std::string& chunksBeforeData) {
  std::string data;
  for (std::uint32_t f = 0; f < realFrames; ++f) {
    const double x = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / rateHz);
    // Going through int16_t keeps the two's complement bits of negative samples: -1 becomes
    // 0xffff, written as ff ff.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767)));
    for (int c = 0; c < channels; ++c) data += le16(v);
  }
  const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
  // The fields add up to the 16 bytes declared below (2+2+4+4+2+2). For 44100 Hz stereo, the block
  // align is 4 and the byte rate 176400.
  const std::string fmt = le16(1) + le16(static_cast<std::uint16_t>(channels)) +
                          le32(static_cast<std::uint32_t>(rateHz)) +
                          le32(static_cast<std::uint32_t>(rateHz) * blockAlign) + le16(blockAlign) +
                          le16(16);
  const std::string body = "WAVE" + riffChunk("fmt ", 16, fmt) + chunksBeforeData +
                           riffChunk("data", declaredDataBytes, data);
  // Compares the data chunk only: an overstated chunk in chunksBeforeData still leaves the RIFF
  // size true.
  const bool honest = declaredDataBytes == data.size();
  return riffChunk("RIFF", honest ? static_cast<std::uint32_t>(body.size()) : 0xffffffffu, body);
}

// A 3-byte body with 250,000,000 missing declares 250,000,003.
std::string ebml(std::uint32_t id, const std::string& body, std::uint64_t missingBytes) {
  return idBytes(id) + ebmlSize(body.size() + missingBytes) + body;
}

// Marker byte 01 followed by 56 one bits is the size value EBML reserves for "unknown".
std::string ebmlUnknownSize(std::uint32_t id, const std::string& body) {
  return idBytes(id) + std::string("\x01\xff\xff\xff\xff\xff\xff\xff", 8) + body;
}

std::string ebmlUint(std::uint32_t id, std::uint64_t value) {
  std::string body;
  for (int shift = 56; shift >= 0; shift -= 8) body += static_cast<char>((value >> shift) & 0xff);
  return ebml(id, body);
}

std::string matroskaPcm(const std::string& trackExtra, std::uint64_t trackExtraMissing,
                        const std::string& clusterBody) {
  const std::string header =
      ebml(0x1A45DFA3, ebmlUint(0x4286, 1) + ebmlUint(0x42F7, 1) + ebmlUint(0x42F2, 4) +
                           ebmlUint(0x42F3, 8) + ebmlString(0x4282, "matroska") +
                           ebmlUint(0x4287, 4) + ebmlUint(0x4285, 2));
  const std::string info = ebml(0x1549A966, ebmlUint(0x2AD7B1, 1'000'000));
  const std::string audio =
      ebml(0xE1, ebmlFloat32(0xB5, 44100.0f) + ebmlUint(0x9F, 2) + ebmlUint(0x6264, 16));
  // The shortfall is added here and again to the enclosing track list, so both claims end at the
  // same point. Otherwise the entry would run past its parent, and a reader could reject it for
  // that instead of meeting the oversized claim.
  const std::string entry = ebml(0xAE,
                                 ebmlUint(0xD7, 1) + ebmlUint(0x73C5, 1) + ebmlUint(0x83, 2) +
                                     ebmlString(0x86, "A_PCM/INT/LIT") + audio + trackExtra,
                                 trackExtraMissing);
  const std::string tracks = ebml(0x1654AE6B, entry, trackExtraMissing);
  const std::string cluster = ebmlUnknownSize(0x1F43B675, ebmlUint(0xE7, 0) + clusterBody);
  return header + ebmlUnknownSize(0x18538067, info + tracks + cluster);
}

std::string matroskaBlock(const std::string& data, std::uint64_t missingBytes) {
  // Track 1 (vint 0x81), relative timecode 0, keyframe flag.
  return ebml(0xA3, std::string("\x81\x00\x00\x80", 4) + data, missingBytes);
}

// The 28 bits of a synchsafe size stop at 0x0fffffff; higher bits are dropped. 300 is written as
// 00 00 02 2c (2 * 128 + 44). The explicit length 6 keeps the zero bytes of the header literal.
std::string id3v2Tag(std::uint32_t declaredBytes, const std::string& frames) {
  std::string size;  // synchsafe: 7 bits per byte
  for (int shift = 21; shift >= 0; shift -= 7) size += static_cast<char>((declaredBytes >> shift) & 0x7f);
  return std::string("ID3\x03\x00\x00", 6) + size + frames;
}

// Unlike the tag size, a v2.3 frame size is plain big-endian. The two zero bytes are the frame
// flags.
std::string id3v2Frame(const std::string& id, std::uint32_t declaredBytes, const std::string& body) {
  return id + be32(declaredBytes) + std::string(2, '\0') + body;
}

// The offset counts from the tag's first byte, so 4 is the byte right after a four-letter tag.
// Also returns false, leaving bytes untouched, when the four bytes would pass the end; the total
// length never changes.
bool patchBe32After(std::string& bytes, const std::string& tag, std::size_t offset,
                    std::uint32_t value) {
  const std::size_t at = bytes.find(tag);
  if (at == std::string::npos || at + offset + 4 > bytes.size()) return false;
  bytes.replace(at + offset, 4, be32(value));
  return true;
}

}  // namespace untrusted_test
