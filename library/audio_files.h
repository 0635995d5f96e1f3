#pragma once
// Audio files: the one list of the formats a folder's files are taken for, and the one walk over
// a command line's FILEs and FOLDERs, in a stable order, that the three programs share
// (ringbeat a folder's own files, ringbeat-render's batch and ringbeat-tempo whole libraries).
//
// The walk's rules (WalkOptions below change the marked ones):
// - Inputs keep their order. A FILE is taken as named (through a symbolic link too: the user
//   named it); a FOLDER (or a link to one) is walked recursively.
// - In a folder, entries come in byte order of their names, a subfolder's files where the
//   subfolder's name sorts; hidden names (a leading '.') are walked like any other.
// - Symbolic links inside a folder are followed only when their target lies inside that
//   input folder (linksOutside: wherever they lead); a link that dangles or loops is passed
//   over. Each folder is walked once (by device and inode), so no link can make the walk go
//   round. Subfolders are walked (subfolders false: a folder's own files only).
// - Each file is listed once (by device and inode), under the first name the order reaches:
//   a file named twice, or reached through a link or a second hard link, gives one entry.
// - Regular files only: FIFOs, sockets and devices in a folder are passed over; named, they
//   are a problem.
// - Problems (an input that is missing or no file or folder, a folder that cannot be read)
//   are listed with the path and the reason; the walk goes on.
// Names are bytes: no encoding is assumed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

struct WalkedFile {
  std::string path;     // the input, or the input folder's path and the names below it
  bool inFolder = false;  // found by walking a folder, not named on the command line
};

struct WalkProblem {
  std::string path;
  std::string reason;  // "No such file or directory", as strerror says it
};

struct MediaWalk {
  std::vector<WalkedFile> files;
  std::vector<WalkProblem> problems;
  bool anyFolder = false;  // an input was a folder
};

struct WalkOptions {
  bool subfolders = true;     // walk a folder's subfolders too
  bool linksOutside = false;  // follow a folder's links that lead out of the input folder
  bool audioOnly = false;     // a folder's files only when isAudioFileName takes their names
  // Names of a folder's files to leave out (another tool's temporary files, or a renderer's
  // own outputs); none when unset.
  std::function<bool(std::string_view name)> passOver;
};

MediaWalk walkInputs(const std::vector<std::string>& inputs, const WalkOptions& options = {});

// A path's extension without its dot, in lower case ("flac" for "a/B.FLAC"); empty when the
// file's name has none or only a leading dot (".mp3").
std::string lowerExtension(std::string_view path);

// Whether a file's name ends in the extension of a playlist or another file that points at
// further files (.m3u, .m3u8, .pls, .xspf, .asx, .wpl, .cue, .ffconcat), case-insensitively.
bool isPointingFileName(std::string_view path);

// Whether a file's name ends in the extension of an audio format FFmpeg reads (.mp3, .flac,
// .ogg, .opus, .m4a, .wav, .aif(f), .wv, .wma, ... and the containers that carry audio: .mp4,
// .mka, .webm), case-insensitively: the files a folder gives, and a file in a folder that
// cannot be opened while its name says it is audio is a damaged file, not one to pass over.
bool isAudioFileName(std::string_view path);

// Whether a file's name ends in the extension of a container ringbeat-render writes (.mp4,
// .mkv, .webm, .mov), case-insensitively: its batch leaves them out of its folders, so that
// its own outputs never become its inputs.
bool isRenderOutputName(std::string_view path);

}  // namespace library
