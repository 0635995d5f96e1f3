#pragma once
// How the tag writer (tag_writer.h) reaches one container's tag. Each family of tags has a file
// of its own giving the formats of its containers: id3v2_tags.cpp (MP3, WAV, AIFF),
// vorbis_comment_tags.cpp (FLAC, Ogg Vorbis, Opus), mp4_tags.cpp, ape_tags.cpp (WavPack);
// tag_writer.cpp chooses one by the file's extension from a single table.

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>
#include <taglib/tstring.h>

#include <optional>
#include <string>
#include <vector>

#include "library/tag_writer.h"

namespace library::tag_format {

struct TagFormat {
  TempoTagKind kind;
  // The tempo the tag holds, as written there; nullopt when it holds none, or "0", or the file
  // is not valid as this format.
  std::optional<std::string> (*readTempo)(const std::string& path);
  // Writes text as the tag's tempo (the tag made when missing): "" or what went wrong.
  std::string (*writeTempo)(const std::string& path, const std::string& text);
  // Appends every tag field of the file but the tempo; false when it is not valid as this format.
  bool (*addOtherFields)(const std::string& path, std::vector<std::string>* fields);
  // Whether the file holds a tag of the kind the tempo goes into already (false too when it is
  // not valid as this format).
  bool (*holdsTag)(const std::string& path);
};

extern const TagFormat kMpeg, kWav, kAiff;       // id3v2_tags.cpp
extern const TagFormat kFlac, kOggVorbis, kOpus;  // vorbis_comment_tags.cpp
extern const TagFormat kMp4;                      // mp4_tags.cpp
extern const TagFormat kWavPack;                  // ape_tags.cpp

// Shared by the families (tag_writer.cpp).
inline constexpr const char* kSaveFailed = "TagLib could not save the file";
TagLib::FileName fileName(const std::string& path);
// The text of a tempo field, stripped; nullopt when empty or zero.
std::optional<std::string> nonZero(const TagLib::String& value);
// "N bytes HASH": the bytes of a field or tag as the comparison of two files sees them.
std::string hashText(const TagLib::ByteVector& bytes);

}  // namespace library::tag_format
