#pragma once
// The tempo written into a music file's own tag, through TagLib, as each format's readers
// expect it:
//
//   extension          tag                  field   value
//   .mp3               ID3v2                TBPM    whole BPM (the frame holds an integer)
//   .wav               ID3v2 (its id3 chunk) TBPM   whole BPM
//   .aif .aiff .aifc   ID3v2 (its ID3 chunk) TBPM   whole BPM
//   .flac              Vorbis comment       BPM     one decimal ("120.2")
//   .ogg .oga          Vorbis comment       BPM     one decimal (Ogg Vorbis)
//   .opus              Vorbis comment       BPM     one decimal (OpusTags)
//   .m4a .m4b .mp4     MP4 item             tmpo    whole BPM (a 16-bit integer)
//   .wv                APEv2                BPM     one decimal
//
// An ID3v2 tag keeps its version: a v2.4 tag is written as v2.4, a v2.3 one as v2.3 (v2.2,
// which TagLib cannot write, and a file without one get v2.3, what most players read). Any other
// tag of the file (ID3v1, APE in an MP3, RIFF INFO) is written back unchanged. The file is
// changed in place: callers give it a copy (safe_replace.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

enum class TempoTagKind { kNone, kId3v2, kVorbisComment, kMp4, kApe };

// The tag a file of that name gets; kNone for a format without one here.
TempoTagKind tempoTagKind(std::string_view path);

// The text a tag of that kind holds for bpm (> 0): "120" or "120.2".
std::string tempoTagText(TempoTagKind kind, double bpm);

// In each call below, path is the file opened and formatName the name whose extension says its
// format (the same path, or the original's name for a copy named otherwise).

// The tempo the file's tag of its kind holds, as written there; nullopt when it holds none, or
// "0", or the file cannot be read as its name says. Reads tags only, never the audio.
std::optional<std::string> readTempoTag(const std::string& path, std::string_view formatName);

// Writes bpm into the tag of the file's kind (the tag made when missing). Returns an empty
// string, or what went wrong ("not a valid FLAC file", "TagLib could not save the file").
std::string writeTempoTag(const std::string& path, std::string_view formatName, double bpm);

// Every tag field of the file but the tempo, for checking that a tag write kept everything
// else: ID3v2 frames (APIC pictures and private frames too), Vorbis comments and picture
// blocks, MP4 items (covr too), APE items, and the other tags a format carries (ID3v1, RIFF
// INFO) as a hash of their bytes; sorted. nullopt when the file cannot be read as its kind.
std::optional<std::vector<std::string>> tagFieldsBesidesTempo(const std::string& path,
                                                              std::string_view formatName);

// Whether the file holds the tag its kind's tempo is written into already (an MP3 with an ID3v1
// tag alone holds none: the write adds an ID3v2 tag beside it).
bool holdsTempoTagKind(const std::string& path, std::string_view formatName);

}  // namespace library
