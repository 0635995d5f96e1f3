#include "programs/ringbeat-render/render_options.h"

#include "cli/option_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "look/settings.h"
#include "look/themes.h"
#include "video/containers.h"
#include "video/encoder_presets.h"

namespace render_tool {

using cli::OptionReader;

namespace {

constexpr const char* kHelpBeforePresets =
    "Usage: ringbeat-render [OPTION]... FILE OUT\n"
    "       ringbeat-render [OPTION]... FILE|FOLDER... --output-dir DIR [--name PATTERN]\n"
    "                       [--shard K/N]\n"
    "       ringbeat-render --help\n"
    "\n"
    "Draws the visualisation of the audio file FILE, as the ringbeat window shows it, one frame\n"
    "per 1/fps seconds of the track, and writes it with the track's own audio to the video file\n"
    "OUT. No window, display or sound server is needed; the same FILE and options always give\n"
    "the same frames.\n"
    "\n"
    "OUT's extension chooses the container; FILE's title, artist, album, date and track number\n"
    "are copied into it:\n"
    "  .mp4   H.264 (yuv420p) video, AAC audio\n"
    "  .mkv   H.264 video, FLAC audio (the decoded track, losslessly, at its own bit depth)\n"
    "  .webm  VP9 video, Opus audio; with --background transparent, VP9 with alpha (yuva420p)\n"
    "  .mov   ProRes 4444 video with alpha (yuva444p10le), 16-bit PCM audio, for video\n"
    "         editors (--quality and --preset do not apply)\n"
    "\n"
    "Options:\n"
    "  --size SIZE      frame size: WxH in pixels, even numbers from 16 to 8192, or 720p\n"
    "                   (1280x720, the default), 1080p, 1440p, 2160p, vertical (1080x1920),\n"
    "                   square (1080x1080); the figures scale with the shorter side and stay\n"
    "                   centred\n"
    "  --fps N          frames per second, 24 to 120 (default 60)\n"
    "  --quality N      the video encoder's constant quality, lower is better: 0 to 51 for\n"
    "                   H.264 (default 23), 0 to 63 for VP9 (default 32); H.264's 0 is\n"
    "                   lossless, in a profile (High 4:4:4 Predictive) that many phones and\n"
    "                   browsers cannot play: use 1 or more for files to share\n"
    "  --antialias N    smooth edges, 0 to 16 (default 4): any N above 0 gives wide lines\n"
    "                   edges by their coverage of each pixel, 0 hard edges; with\n"
    "                   --line-width 1, GL's lines multisampled at 4 samples a pixel, and\n"
    "                   0 the live window's exact pixels\n"
    "  --line-width PX  the figures' line width in pixels at 720p, 1 to 16 (default 4),\n"
    "                   growing with the frame's shorter side; video keeps one colour sample\n"
    "                   per 2x2 pixels, so thinner lines lose their colour\n"
    "  --title TEXT     draw TEXT (any script) large, clear of the figures: above them in a\n"
    "                   portrait or square frame, at the top left of a landscape one; it\n"
    "                   wraps and shrinks to fit, and is cut short only where no room is left;\n"
    "                   where a portrait or square frame leaves it no room at 6 % of its\n"
    "                   height the figures are drawn smaller for it (to --scale 0.55 at the\n"
    "                   least, said on standard error), unless --scale or [look] scale chose\n"
    "                   their size\n"
    "  --artist TEXT    a second, smaller line under the title\n"
    "  --title-from-tags  the same with the title and the artist from FILE's tags (a warning\n"
    "                   when it has neither)\n"
    "  --lyrics FILE    timed lyrics (.lrc) or subtitles (.srt), UTF-8, drawn in the room the\n"
    "                   figures leave (the next line dimmer, .lrc <mm:ss.xx> word stamps lit\n"
    "                   word by word) and written as a subtitle stream (mov_text, SubRip in\n"
    "                   .mkv, WebVTT in .webm); a malformed FILE is named with its line and\n"
    "                   nothing is rendered (exit status 2)\n"
    "  --start TIME     render a clip from TIME (seconds, m:ss or h:mm:ss); the figures move\n"
    "                   in its first frame as in the whole track's render\n"
    "  --duration TIME  the clip's length (default: to the track's end)\n"
    "  --background IMAGE  a PNG or JPEG image under the figures, scaled to cover the frame\n"
    "  --cover IMAGE    a PNG or JPEG image (the album's cover) round in the middle of the\n"
    "                   ring, inside the pulse circle; --cover embedded: the picture FILE\n"
    "                   carries (its front cover, else its first; said on standard error, with\n"
    "                   a warning when it has none); --cover none: no cover\n"
    "  --progress WORD  how far the track has played, at the frame's edge clear of the\n"
    "                   figures, in the title's colours: none (default), line, time\n"
    "                   (elapsed / whole) or both\n"
    "  --background transparent  alpha 0 around the figures, which keep their colours and\n"
    "                   antialiased edges: .webm and .mov only\n"
    "  --theme NAME     draw in the built-in theme NAME (--themes lists them)\n"
    "  --config FILE    read the settings from FILE instead of\n"
    "                   $XDG_CONFIG_HOME/ringbeat/ringbeat.conf (~/.config/ringbeat/...);\n"
    "                   the options here win over the file (ringbeat --print-config writes one)\n"
    "  --no-config      read no settings file\n"
    "  --preset NAME    the encoder's trade of speed against file size at the same quality:\n";
// Then the presets' names, the look's options, then:
constexpr const char* kHelpAfterPresets =
    "  --jobs N         frames drawn side by side, 1 to 64 (default: as suits the machine and\n"
    "                   the frame size); the frames are the same for every N\n"
    "  --encoder-threads N  the video encoder's threads, 1 to 64 (default: one per CPU this\n"
    "                   process may use, at most 16); H.264's frames depend on N, so the\n"
    "                   same FILE, options and N give the same OUT on any machine\n"
    "  --overwrite      replace OUT if it exists and is a file (otherwise an existing OUT is\n"
    "                   refused)\n"
    "  --timings        also print the time per frame of each stage and the peak memory\n"
    "  --themes         list the built-in themes, a line each (name, tab, what it looks\n"
    "                   like), and end\n"
    "  --help           this text\n"
    "\n"
    "A progress bar is drawn on standard error when it is a terminal; a one-line summary ends\n"
    "the run. OUT is written as an unnamed file in its folder and named only when complete, so\n"
    "a failed, interrupted or killed run leaves no partial file. Where the file system has no\n"
    "unnamed files, a hidden .OUT.part-XXXXXX beside OUT is used instead: removed on failure\n"
    "or interruption, but left behind if the program is killed (SIGKILL, out of memory).\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be played or OUT cannot be written, 2 on a\n"
    "usage error, a wrong settings file or a malformed --lyrics file (each mistake named on\n"
    "standard error, before any frame), 130 when interrupted (Ctrl+C).\n"
    "\n"
    "A batch, with --output-dir DIR: every FILE, and every audio file (by its extension) below\n"
    "every FOLDER, is rendered with the options given to DIR/PATTERN, each with its own tags\n"
    "(and --title-from-tags its own title): as many tracks side by side as the CPUs and memory\n"
    "this process may use allow (its affinity, its cgroup's CPU quota and memory limit), each\n"
    "render's threads its share of the CPUs. The batch names the --encoder-threads and --jobs\n"
    "it gave each render (unless given them): a single render given the same makes the same\n"
    "file. The order of the work never changes a file.\n"
    "  --name PATTERN   the outputs' names: {stem} is the input's name without its extension,\n"
    "                   {parent} its folder's name; the extension chooses the container\n"
    "                   (default {stem}.mp4)\n"
    "  --shard K/N      only the share K of N (0 <= K < N) of the inputs, chosen by a hash of\n"
    "                   each input's path below its FOLDER: N machines given the same\n"
    "                   operands split the batch between them, each file made once\n"
    "An existing output is skipped unless --overwrite, so a stopped batch goes on where it\n"
    "ended. A track that fails is named with its reason and leaves no file; the others go on.\n"
    "One progress line covers the batch when standard error is a terminal. Exit status: 0 when\n"
    "every track was rendered or skipped, 1 when any failed or DIR cannot be written (said\n"
    "before any frame), 2 on a usage error, 130 when interrupted: only finished files remain.\n";

// The settings file's line width takes what the option takes.
static_assert(kMinLineWidthPx == look::kMinLineWidthPx && kMaxLineWidthPx == look::kMaxLineWidthPx &&
              kDefaultLineWidthPx == look::kDefaultLineWidthPx);

// The help's option descriptions start in this column and end before the next.
constexpr std::size_t kHelpIndent = 19;
constexpr std::size_t kHelpWidth = 90;

// The presets' names, the default marked, wrapped as the other descriptions.
std::string presetHelp() {
  std::vector<std::string> words;
  for (const video::EncoderPreset& preset : video::encoderPresets()) {
    words.push_back(std::string(preset.name) + ",");
    if (preset.name == video::kDefaultPreset) words.back().insert(words.back().size() - 1, " (default)");
  }
  words.back().pop_back();
  for (const char* word : {"(x264's", "presets;", "VP9", "gets", "matching", "speed", "settings)"}) {
    words.emplace_back(word);
  }
  const std::string indent(kHelpIndent, ' ');
  std::string text;
  std::string line = indent;
  for (const std::string& word : words) {
    if (line.size() > kHelpIndent && line.size() + 1 + word.size() > kHelpWidth) {
      text += line + "\n";
      line = indent;
    }
    if (line.size() > kHelpIndent) line += ' ';
    line += word;
  }
  return text + line + "\n";
}

bool parseInt(std::string_view text, int low, int high, int* value) {
  const char* end = text.data() + text.size();
  const auto [last, failure] = std::from_chars(text.data(), end, *value);
  return failure == std::errc{} && last == end && *value >= low && *value <= high;
}

struct NamedSize {
  const char* name;
  int widthPx, heightPx;
};

// The usual names of video frame sizes; the last two are phone video and square posts.
constexpr NamedSize kNamedSizes[] = {
    {"720p", 1280, 720},   {"1080p", 1920, 1080},    {"1440p", 2560, 1440},
    {"2160p", 3840, 2160}, {"vertical", 1080, 1920}, {"square", 1080, 1080},
};

bool parseSize(std::string_view text, int* width, int* height) {
  for (const NamedSize& size : kNamedSizes) {
    if (text == size.name) {
      *width = size.widthPx;
      *height = size.heightPx;
      return true;
    }
  }
  const std::size_t x = text.find('x');
  int w = 0;
  int h = 0;
  if (x == std::string_view::npos || !parseInt(text.substr(0, x), kMinSidePx, kMaxSidePx, &w) ||
      !parseInt(text.substr(x + 1), kMinSidePx, kMaxSidePx, &h) || w % 2 != 0 || h % 2 != 0) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// A decimal number such as "3" or "2.5" within low..high.
bool parseFloat(std::string_view text, float low, float high, float* value) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double parsed = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(parsed)) return false;
  if (parsed < low || parsed > high) return false;
  *value = static_cast<float>(parsed);
  return true;
}

ParseResult usage(std::string* message, std::string text) {
  *message = std::move(text);
  return ParseResult::kUsageError;
}

} // namespace

bool renderOptionTakesValue(std::string_view name) {
  return name == "--size" || name == "--fps" || name == "--quality" || name == "--antialias" ||
         name == "--line-width" || name == "--preset" || name == "--jobs" ||
         name == "--encoder-threads" || name == "--title" || name == "--artist" ||
         name == "--background" || name == "--cover" || name == "--config" || name == "--theme" ||
         name == "--lyrics" || name == "--start" || name == "--duration" || name == "--progress" ||
         look::isLookOption(name);
}

namespace {

// A flag's effect on *options; false when arg is no flag of ours.
bool applyFlag(std::string_view arg, RenderOptions* options) {
  if (arg == "--overwrite") return options->overwrite = true;
  if (arg == "--timings") return options->timings = true;
  if (arg == "--title-from-tags") return options->titleFromTags = true;
  if (arg == "--no-config") return options->noConfig = true;
  return false;
}

// An option's value read into *options (name is one renderOptionTakesValue names); false with
// *message set when the value is not one the option takes.
bool applyValue(std::string_view name, std::string_view value, RenderOptions* options,
                std::string* message) {
  const std::string shown(value);
  const auto refuse = [message](std::string text) {
    *message = std::move(text);
    return false;
  };
  if (name == "--size" && !parseSize(value, &options->widthPx, &options->heightPx)) {
    return refuse("--size takes WxH (even numbers from 16 to 8192) or 720p, 1080p, 1440p, "
                  "2160p, vertical, square, not '" + shown + "'");
  }
  if (name == "--fps" && !parseInt(value, 24, 120, &options->fps)) {
    return refuse("--fps takes a number from 24 to 120, not '" + shown + "'");
  }
  if (name == "--quality" && !parseInt(value, 0, 63, &options->quality)) {
    return refuse("--quality takes a number from 0 to 63, not '" + shown + "'");
  }
  if (name == "--preset") {
    if (video::findPreset(value) == nullptr) {
      return refuse("--preset takes " + video::presetNamesText(", ", " or ") + ", not '" +
                    shown + "'");
    }
    options->preset = shown;
  }
  if (name == "--jobs" && !parseInt(value, 1, 64, &options->jobs)) {
    return refuse("--jobs takes a number from 1 to 64, not '" + shown + "'");
  }
  if (name == "--encoder-threads" && !parseInt(value, 1, video::kMostEncoderThreads,
                                                &options->encoderThreads)) {
    return refuse("--encoder-threads takes a number from 1 to 64, not '" + shown + "'");
  }
  if (name == "--antialias" && !parseInt(value, 0, 16, &options->antialias)) {
    return refuse("--antialias takes a number from 0 to 16, not '" + shown + "'");
  }
  if (name == "--line-width") {
    if (!parseFloat(value, kMinLineWidthPx, kMaxLineWidthPx, &options->lineWidthPx)) {
      return refuse("--line-width takes pixels from 1 to 16, not '" + shown + "'");
    }
    options->lineWidthGiven = true;
  }
  if (name == "--config") {
    if (value.empty()) return refuse("--config needs a file");
    options->configFile = shown;
  }
  if (name == "--theme") {
    if (!look::findTheme(value)) {
      return refuse("no theme is named '" + shown + "'; the themes are " +
                    std::string(look::themeNames()));
    }
    options->theme = shown;
  }
  if (look::isLookOption(name) && !look::readLookOption(name, value, &options->look, message)) {
    return false;
  }
  if (name == "--title") {
    if (value.empty()) return refuse("--title needs a text");
    options->title = shown;
  }
  if (name == "--cover") {
    if (value.empty()) return refuse("--cover needs none, embedded or an image file");
    options->coverGiven = true;
    options->coverEmbedded = value == look::kEmbeddedCover;
    options->cover = options->coverEmbedded || value == look::kNoCover
                         ? std::filesystem::path()
                         : std::filesystem::path(shown);
  }
  if (name == "--progress") {
    options->progress = look::parseProgress(value);
    if (!options->progress) return refuse("--progress takes none, line, time or both, not '" + shown + "'");
  }
  if (name == "--artist") {
    if (value.empty()) return refuse("--artist needs a text");
    options->artist = shown;
  }
  if (name == "--lyrics") {
    if (value.empty()) return refuse("--lyrics needs an .lrc or .srt file");
    options->lyrics = shown;
  }
  if (name == "--start" || name == "--duration") {
    const std::optional<std::int64_t> ms = parseClipTime(value);
    if (!ms || (name == "--duration" && *ms == 0)) {
      return refuse(std::string(name) + " takes a time: seconds (12.5), m:ss or h:mm:ss" +
                    (name == "--duration" ? " above 0" : "") + ", not '" + shown + "'");
    }
    (name == "--start" ? options->startMs : options->durationMs) = *ms;
  }
  if (name == "--background") {
    if (value.empty()) return refuse("--background needs an image file");
    options->transparent = value == "transparent";
    options->background =
        options->transparent ? std::filesystem::path() : std::filesystem::path(shown);
  }
  return true;
}

// What the options mean together, once all are read; false with *message set.
bool checkTogether(const RenderOptions& options, std::string* message) {
  if (options.configFile && options.noConfig) {
    return *message = "--config and --no-config: one of them, please", false;
  }
  if ((!options.title.empty() || !options.artist.empty()) && options.titleFromTags) {
    return *message = std::string(options.title.empty() ? "--artist" : "--title") +
                      " and --title-from-tags: one of them, please",
           false;
  }
  const std::optional<video::Container> container = video::containerFor(options.output);
  if (!container) {
    return *message = "OUT must end in " + video::containerChoicesText() + ", not '" +
                      options.output.string() + "'",
           false;
  }
  if (const std::string problem = transparencyProblem(options); !problem.empty()) {
    return *message = problem, false;
  }
  if ((!options.cover.empty() || options.coverEmbedded) && options.transparent) {
    return *message = "--cover needs an opaque background, not --background transparent", false;
  }
  if (*container != video::Container::kWebm && options.quality > 51) {
    return *message = "--quality for H.264 takes 0 to 51, not " + std::to_string(options.quality),
           false;
  }
  return true;
}

}  // namespace

ParseResult parseRenderOptions(int argc, char** argv, RenderOptions* options,
                               std::string* message) {
  // The programs' one reader: "--name=value" or "--name value", "--" ends the options.
  OptionReader reader(argc, argv);
  int files = 0;
  for (OptionReader::Word word; (word = reader.next()) != OptionReader::Word::kEnd;) {
    if (word == OptionReader::Word::kOperand) {
      if (files == 0) options->input = reader.operand();
      if (files == 1) options->output = reader.operand();
      if (++files > 2) return usage(message, "only FILE and OUT, please");
      continue;
    }
    const std::string_view name = reader.name();
    const bool help = name == "--help" || name == "-h";
    if (help || name == "--themes" || applyFlag(name, options)) {
      if (!reader.flag()) return usage(message, reader.error());
      if (help) return ParseResult::kHelp;
      if (name == "--themes") return ParseResult::kThemes;
      continue;
    }
    if (!renderOptionTakesValue(name)) return usage(message, reader.unknownOption());
    const std::optional<std::string_view> value = reader.value();
    if (!value) return usage(message, reader.error());
    if (!applyValue(name, *value, options, message)) return ParseResult::kUsageError;
  }
  if (files < 2) return usage(message, files == 0 ? "no FILE given" : "no OUT given");
  return checkTogether(*options, message) ? ParseResult::kRender : ParseResult::kUsageError;
}

std::string transparencyProblem(const RenderOptions& options) {
  const std::optional<video::Container> container = video::containerFor(options.output);
  if (!options.transparent || !container || video::specOf(*container).carriesAlpha) return {};
  const std::string asked = options.backgroundKey.empty()
                                ? "--background transparent"
                                : options.backgroundKey + "=transparent";
  return asked + " needs " + video::alphaContainersText() + ": '" +
         options.output.string() + "' (" + video::codecNames(*container) +
         ") has no alpha channel";
}

std::optional<std::int64_t> parseClipTime(std::string_view text) {
  // Fields before the last are whole; the last (seconds) may carry up to three decimals.
  std::int64_t seconds = 0;
  std::int64_t fractionMs = 0;
  for (int fields = 1;; ++fields) {
    if (fields > 3) return std::nullopt;
    const std::size_t colon = text.find(':');
    const bool last = colon == std::string_view::npos;
    const std::string_view field = text.substr(0, colon);
    const std::size_t dot = last ? field.find('.') : std::string_view::npos;
    const std::string_view whole = field.substr(0, dot);
    const std::string_view decimals =
        dot == std::string_view::npos ? std::string_view() : field.substr(dot + 1);
    if (whole.empty() || whole.size() > 6 || decimals.size() > 3 ||
        (dot != std::string_view::npos && decimals.empty()) ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        decimals.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : whole) value = value * 10 + (c - '0');
    // Minutes and seconds after a colon are below 60 and written with two digits.
    if (fields > 1 && (whole.size() != 2 || value > 59)) return std::nullopt;
    seconds = seconds * 60 + value;
    for (std::size_t i = 0; i < 3; ++i) {
      fractionMs = fractionMs * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
    }
    if (last) break;
    text.remove_prefix(colon + 1);
  }
  return seconds * 1000 + fractionMs;
}

std::string renderHelp() {
  return std::string(kHelpBeforePresets) + presetHelp() + look::lookOptionsHelp(kHelpIndent) +
         kHelpAfterPresets;
}

}  // namespace render_tool
