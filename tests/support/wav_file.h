#pragma once
// WAV files for the tests: written canonical (a 44-byte header, then the samples), read as 16-bit
// PCM, plain or WAVE_FORMAT_EXTENSIBLE, the way the tests' tools and ffmpeg write them.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

namespace wav_detail {

inline void putLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline std::uint32_t getLe(const std::string& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return value;
}

// The header and data chunk of a WAV file: format 1 (PCM) or 3 (IEEE float).
inline std::string wavBytes(int rateHz, int channels, int bits, bool isFloat,
                            const std::string& data) {
  std::string out = "RIFF";
  putLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, isFloat ? 3 : 1, 2);
  putLe(out, static_cast<std::uint32_t>(channels), 2);
  putLe(out, static_cast<std::uint32_t>(rateHz), 4);
  putLe(out, static_cast<std::uint32_t>(rateHz * channels * bits / 8), 4);
  putLe(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
  putLe(out, static_cast<std::uint32_t>(bits), 2);
  out += "data";
  putLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

inline bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace wav_detail

// Writes interleaved 16-bit samples. false when the file cannot be written.
inline bool writeWav16(const std::filesystem::path& path, int rateHz, int channels,
                       const std::vector<std::int16_t>& interleaved) {
  std::string data;
  data.reserve(interleaved.size() * 2);
  for (const std::int16_t sample : interleaved) {
    wav_detail::putLe(data, static_cast<std::uint16_t>(sample), 2);
  }
  return wav_detail::writeFile(path, wav_detail::wavBytes(rateHz, channels, 16, false, data));
}

// Writes interleaved samples of -1..1 as 16-bit PCM (x 32767, rounded; clipped beyond).
inline bool writeWav16(const std::filesystem::path& path, int rateHz, int channels,
                       const std::vector<float>& interleaved) {
  std::vector<std::int16_t> samples;
  samples.reserve(interleaved.size());
  for (const float x : interleaved) {
    samples.push_back(
        static_cast<std::int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, x)) * 32767.0f)));
  }
  return writeWav16(path, rateHz, channels, samples);
}

// Writes interleaved 32-bit float samples, exactly. false when the file cannot be written.
inline bool writeWavFloat(const std::filesystem::path& path, int rateHz, int channels,
                          const std::vector<float>& interleaved) {
  std::string data;
  data.reserve(interleaved.size() * 4);
  for (const float sample : interleaved) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof sample);
    std::memcpy(&bits, &sample, sizeof bits);
    wav_detail::putLe(data, bits, 4);
  }
  return wav_detail::writeFile(path, wav_detail::wavBytes(rateHz, channels, 32, true, data));
}

struct Wav16 {
  int rateHz = 0;
  int channels = 0;
  std::vector<std::int16_t> interleaved;  // whole frames only
};

// Reads a 16-bit PCM WAV (plain or extensible). A data chunk that claims more than the file
// holds is read as far as it goes (a stream's writer may not know its length). Nothing when the
// file is not such a WAV.
inline std::optional<Wav16> readWav16(const std::filesystem::path& path) {
  constexpr std::uint32_t kPcm = 1, kExtensible = 0xfffe;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  using wav_detail::getLe;
  Wav16 wav;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = getLe(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "data" && wav.channels > 0) {
      const std::size_t frames =
          std::min(size, bytes.size() - body) / (2 * static_cast<std::size_t>(wav.channels));
      wav.interleaved.resize(frames * static_cast<std::size_t>(wav.channels));
      for (std::size_t i = 0; i < wav.interleaved.size(); ++i) {
        wav.interleaved[i] = static_cast<std::int16_t>(getLe(bytes, body + 2 * i, 2));
      }
      return wav;
    }
    if (body + size > bytes.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      const std::uint32_t tag = getLe(bytes, body, 2);
      const bool pcm =
          tag == kPcm || (tag == kExtensible && size >= 26 && getLe(bytes, body + 24, 2) == kPcm);
      if (!pcm || getLe(bytes, body + 14, 2) != 16) return std::nullopt;
      wav.channels = static_cast<int>(getLe(bytes, body + 2, 2));
      wav.rateHz = static_cast<int>(getLe(bytes, body + 4, 4));
      if (wav.channels < 1) return std::nullopt;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace test_support
