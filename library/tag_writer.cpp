#include "library/tag_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "library/audio_files.h"
#include "library/tag_format.h"

namespace library {

namespace tag_format {

TagLib::FileName fileName(const std::string& path) { return TagLib::FileName(path.c_str()); }

std::optional<std::string> nonZero(const TagLib::String& value) {
  const std::string text = value.stripWhiteSpace().to8Bit(true);
  if (text.empty() || std::strtod(text.c_str(), nullptr) == 0.0) return std::nullopt;
  return text;
}

std::string hashText(const TagLib::ByteVector& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu bytes %016llx", static_cast<std::size_t>(bytes.size()),
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace tag_format

namespace {

using tag_format::TagFormat;

// The one table: each extension the tool tags, and its container's format.
const TagFormat* formatOf(std::string_view path) {
  struct Named {
    const char* extension;
    const TagFormat* format;
  };
  static const Named kNamed[] = {
      {"mp3", &tag_format::kMpeg},       {"wav", &tag_format::kWav},
      {"aif", &tag_format::kAiff},       {"aiff", &tag_format::kAiff},
      {"aifc", &tag_format::kAiff},      {"flac", &tag_format::kFlac},
      {"ogg", &tag_format::kOggVorbis},  {"oga", &tag_format::kOggVorbis},
      {"opus", &tag_format::kOpus},      {"m4a", &tag_format::kMp4},
      {"m4b", &tag_format::kMp4},        {"mp4", &tag_format::kMp4},
      {"wv", &tag_format::kWavPack},
  };
  const std::string extension = lowerExtension(path);
  for (const Named& named : kNamed) {
    if (extension == named.extension) return named.format;
  }
  return nullptr;
}

}  // namespace

TempoTagKind tempoTagKind(std::string_view path) {
  const TagFormat* format = formatOf(path);
  return format == nullptr ? TempoTagKind::kNone : format->kind;
}

std::string tempoTagText(TempoTagKind kind, double bpm) {
  char text[32];
  if (kind == TempoTagKind::kId3v2 || kind == TempoTagKind::kMp4) {
    std::snprintf(text, sizeof text, "%ld", std::lround(bpm));
  } else {
    std::snprintf(text, sizeof text, "%.1f", bpm);
  }
  return text;
}

std::optional<std::string> readTempoTag(const std::string& path, std::string_view formatName) {
  const TagFormat* format = formatOf(formatName);
  return format == nullptr ? std::nullopt : format->readTempo(path);
}

std::string writeTempoTag(const std::string& path, std::string_view formatName, double bpm) {
  const TagFormat* format = formatOf(formatName);
  if (format == nullptr) return "no tempo tag for this format";
  return format->writeTempo(path, tempoTagText(format->kind, bpm));
}

std::optional<std::vector<std::string>> tagFieldsBesidesTempo(const std::string& path,
                                                              std::string_view formatName) {
  const TagFormat* format = formatOf(formatName);
  std::vector<std::string> fields;
  if (format == nullptr || !format->addOtherFields(path, &fields)) return std::nullopt;
  std::sort(fields.begin(), fields.end());
  return fields;
}

bool holdsTempoTagKind(const std::string& path, std::string_view formatName) {
  const TagFormat* format = formatOf(formatName);
  return format != nullptr && format->holdsTag(path);
}

}  // namespace library
