#pragma once
// The pure part of a batch render (ringbeat-render FILE|FOLDER... --output-dir DIR): which
// inputs a folder gives, what each output is called, which share of the batch a shard takes
// and whether an input is rendered or skipped. Rules:
// - A FILE operand is an input whatever its name; a FOLDER gives the regular files below it,
//   at any depth, whose extension names an audio format (library/audio_files.h, any case),
//   except the containers the renderer itself writes (.mp4, .mkv, .webm, .mov), so that a
//   batch's outputs inside its input folder never become inputs. The folder walk is the one
//   the other programs use: links are followed wherever they lead, each folder and file once.
//   Inputs are taken in the order of their paths' bytes, each once.
// - An input's relative path is its path below the named FOLDER, or its file name for a FILE.
// - The output is DIR / PATTERN with "{stem}" replaced by the input's file name without its
//   extension and "{parent}" by its folder's name; PATTERN's extension names the container.
//   Two inputs that give one output name are refused before any render.
// - Shard K of N (0 <= K < N) takes the inputs whose relative path's 64-bit FNV-1a hash is K
//   modulo N: stable across machines, runs and the other inputs, so N machines given the same
//   operands split the batch into disjoint shares that together cover it.
// - An input whose output exists is skipped unless overwriting: a stopped batch resumes.
// - Tracks run side by side as many as the CPUs (one a CPU) and the memory (each render's
//   measured peak, video/render_sizing.h) allow, all of them when they fit: a wave that leaves
//   CPUs idle costs more than a render's own threads gain. Each render gets the batch's CPUs
//   shared out (rounded to nearest) for its encoder and drawing threads; the user's own
//   --encoder-threads and --jobs win. Which counts the batch chose it says, so that a single
//   render given them makes the same file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "video/render_sizing.h"

namespace render_tool {

inline constexpr std::string_view kDefaultNamePattern = "{stem}.mp4";

struct BatchInput {
  std::filesystem::path file;      // as it is opened
  std::filesystem::path relative;  // below its FOLDER operand, or the file's own name
};

struct Shard {
  std::uint64_t index = 0;  // 0..count-1
  std::uint64_t count = 1;
};

// "K/N" with 0 <= K < N <= 1,000,000, or nothing.
std::optional<Shard> parseShard(std::string_view text);

// The inputs of operands, as the rules above say; false with *error set when an operand is
// missing or a folder cannot be read. Reads the file system.
bool listInputs(const std::vector<std::filesystem::path>& operands,
                std::vector<BatchInput>* inputs, std::string* error);

// The output's file name for input under pattern; an empty path when the pattern gives an
// empty name or one with a '/'.
std::filesystem::path outputNameFor(std::string_view pattern, const BatchInput& input);

// The 64-bit FNV-1a hash of a relative path's bytes.
std::uint64_t pathHash(const std::filesystem::path& relative);

// true when shard takes the input at relative.
bool inShard(const std::filesystem::path& relative, const Shard& shard);

// How a batch runs its tracks.
struct BatchPlan {
  int sideBySide = 1;  // 1..max(tracks, 1)
  int encoderThreadsEach = 1;
  int drawingThreadsEach = 1;
};

// The plan for tracks renders of size on cpus (>= 1) and memoryBytes (0: not known, then one
// track at a time); givenEncoderThreads and givenDrawingThreads are the user's, 0 when not given.
BatchPlan planBatch(std::size_t tracks, int cpus, std::uint64_t memoryBytes,
                    const video::RenderSize& size, int givenEncoderThreads,
                    int givenDrawingThreads);

enum class TrackDecision { kRender, kSkipExisting };
TrackDecision decideTrack(bool outputExists, bool overwrite);

}  // namespace render_tool
