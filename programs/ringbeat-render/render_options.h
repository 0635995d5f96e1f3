#pragma once
// ringbeat-render's command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "look/look_options.h"
#include "video/encoder_presets.h"

namespace render_tool {

// The frame sides the encoders take (H.264's largest level, VP9's limits and the offscreen
// context's largest buffer all allow this).
inline constexpr int kMinSidePx = 16;
inline constexpr int kMaxSidePx = 8192;
static_assert(kMinSidePx % 2 == 0 && kMaxSidePx % 2 == 0, "4:2:0 video needs even sides");
// 4:2:0 video keeps one colour sample per 2x2 pixels: lines 4 px wide at 720p cover whole
// blocks of them wherever they lie, so the ring's colours survive the encoder (1 px lines come
// out grey).
inline constexpr float kDefaultLineWidthPx = 4.0f;
inline constexpr float kMinLineWidthPx = 1.0f;
inline constexpr float kMaxLineWidthPx = 16.0f;
static_assert(kMinLineWidthPx <= kDefaultLineWidthPx && kDefaultLineWidthPx <= kMaxLineWidthPx);

struct RenderOptions {
  std::filesystem::path input;
  std::filesystem::path output;  // its extension names a container (video/containers.h)
  int widthPx = 1280;            // even, kMinSidePx..kMaxSidePx
  int heightPx = 720;            // even, kMinSidePx..kMaxSidePx
  int fps = 60;                  // 24..120
  int quality = -1;              // -1: the encoder's default; else 0..51 (H.264), 0..63 (VP9)
  int antialias = 4;             // multisampling count, 0..16; 0: the live window's pixels
  std::string preset{video::kDefaultPreset};  // the encoder's speed/size trade
  int jobs = 0;                  // drawing threads, 1..64; 0: as suits the machine and size
  int encoderThreads = 0;        // the video encoder's, 1..64; 0: one per CPU this may use
  float lineWidthPx = kDefaultLineWidthPx;  // at 720p, kMinLineWidthPx..kMaxLineWidthPx
  bool lineWidthGiven = false;   // --line-width was given: it wins over the settings file's
  std::string title;             // drawn clear of the figures when not empty
  std::string artist;            // a second, smaller line under the title when not empty
  bool titleFromTags = false;    // the title and the artist from FILE's tags
  std::filesystem::path lyrics;      // .lrc or .srt timed text when not empty: drawn, and a
                                     // subtitle stream
  std::int64_t startMs = 0;          // --start: the clip's start in the track
  std::int64_t durationMs = -1;      // --duration: the clip's length; -1 to the track's end
  std::filesystem::path background;  // an image under the figures when not empty
  std::filesystem::path cover;       // an image round in the ring's middle when not empty
  bool coverEmbedded = false;        // --cover embedded: the track's own picture there
  bool coverGiven = false;           // --cover was given (none too): it wins over the file's
  // "FILE:LINE: [video] cover" when the settings file chose the cover, for messages about it.
  std::string coverKey;
  std::optional<look::Progress> progress;  // --progress WORD; unset: the file's, else none
  // The figures' size was chosen (--scale or [look] scale), not left to the theme: a title
  // does not change it.
  bool scaleChosen = false;
  bool transparent = false;          // --background transparent: alpha 0 around the figures
  // "FILE:LINE: [video] background" when the settings file chose the background (an image or
  // transparent), for messages about it; empty when the command line did or nothing did.
  std::string backgroundKey;
  bool overwrite = false;
  bool timings = false;
  // The settings (look/settings.h): --config FILE instead of the default file, --no-config for
  // none, --theme NAME (a built-in theme) over the file's.
  std::optional<std::filesystem::path> configFile;
  bool noConfig = false;
  std::string theme;
  look::LookOptions look;  // --scale F and the other look options, over the file's keys
};

// kThemes: --themes, the built-in themes listed instead of a render.
enum class ParseResult { kRender, kHelp, kThemes, kUsageError };

// What is wrong with a transparent background for OUT's container ("... has no alpha channel"),
// or empty when nothing is. Pure.
std::string transparencyProblem(const RenderOptions& options);

// Fills *options from argv, or sets *message to a one-line usage error.
ParseResult parseRenderOptions(int argc, char** argv, RenderOptions* options,
                               std::string* message);

// true for the options that take a value ("--size 1080p" or "--size=1080p").
bool renderOptionTakesValue(std::string_view name);

// A time as --start and --duration take it, in milliseconds: seconds ("90", "12.5"), "m:ss"
// or "h:mm:ss", each with up to three decimals ("1:02.250"). nullopt when it is none.
std::optional<std::int64_t> parseClipTime(std::string_view text);

// The text of --help.
std::string renderHelp();

}  // namespace render_tool
