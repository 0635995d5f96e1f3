#include "programs/ringbeat/command_line.h"

#include <optional>
#include <string_view>

#include "cli/option_reader.h"
#include "look/themes.h"

namespace {

// What freeglut's glutInit takes out of the command line itself (its X11 back end).
constexpr std::string_view kWindowOptionsWithValue[] = {"-display", "-geometry"};
constexpr std::string_view kWindowFlags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

template <std::size_t N>
bool isOneOf(std::string_view word, const std::string_view (&names)[N]) {
  for (std::string_view name : names) {
    if (word == name) return true;
  }
  return false;
}

// The options seen, before what they mean together is settled.
struct Seen {
  bool help = false;
  bool listen = false;
  bool sources = false;
  bool themes = false;
  bool printConfig = false;
};

// One option read into *line and *seen; false with line->error set for a mistake.
bool readOption(cli::OptionReader& reader, CommandLine* line, Seen* seen) {
  const std::string_view name = reader.name();
  const auto mistake = [line](std::string error) {
    line->error = std::move(error);
    return false;
  };
  const auto flag = [&](bool* seenFlag) {
    *seenFlag = true;
    return reader.flag() || mistake(reader.error());
  };
  if (name == "--help") return flag(&seen->help);
  if (name == "--sources") return flag(&seen->sources);
  if (name == "--themes") return flag(&seen->themes);
  if (name == "--print-config") return flag(&seen->printConfig);
  if (name == "--no-config") return flag(&line->noConfig);
  if (name == "--listen") {
    // Its name only ever after '=': "--listen NAME" is --listen and a file.
    if (seen->listen) return mistake("--listen given twice");
    seen->listen = true;
    if (const std::optional<std::string_view> source = reader.attachedValue()) {
      if (source->empty()) return mistake("--listen= needs a sink or source name");
      line->listenSource = *source;
    }
    return true;
  }
  if (name == "--shuffle") return flag(&line->shuffle);
  if (name == "--loop") {
    const std::optional<std::string_view> value = reader.value();
    if (!value || (*value != "none" && *value != "track" && *value != "playlist")) {
      return mistake("--loop takes none, track or playlist");
    }
    line->loop = *value;
    return true;
  }
  if (name == "--lyrics") {
    const std::optional<std::string_view> value = reader.value();
    if (!value || value->empty()) return mistake("--lyrics needs an .lrc or .srt file");
    line->lyrics = std::filesystem::path(*value);
    return true;
  }
  if (name == "--config" || name == "--theme") {
    const std::optional<std::string_view> value = reader.value();
    if (!value || value->empty()) {
      return mistake(std::string(name) + (name == "--config" ? " needs a file" : " needs a name"));
    }
    if (name == "--config") {
      line->configFile = std::filesystem::path(*value);
      return true;
    }
    if (!look::findTheme(*value)) {
      return mistake("no theme is named '" + std::string(*value) + "'; the themes are " +
                     std::string(look::themeNames()));
    }
    line->theme = *value;
    return true;
  }
  if (look::isLookOption(name)) {
    const std::optional<std::string_view> value = reader.value();
    if (!value) return mistake(reader.error());
    std::string error;
    return look::readLookOption(std::string(name), std::string(*value), &line->look, &error) ||
           mistake(error);
  }
  // The window library's own options keep their place (and their value word) for glutInit.
  char* const word = reader.operand();
  if (isOneOf(name, kWindowOptionsWithValue)) {
    const std::optional<std::string_view> value = reader.value();
    if (!value) return mistake("option '" + std::string(name) + "' needs a value");
    line->windowArgs.push_back(word);
    line->windowArgs.push_back(reader.operand());
    return true;
  }
  if (isOneOf(name, kWindowFlags)) {
    line->windowArgs.push_back(word);
    return true;
  }
  return mistake(reader.unknownOption());
}

// What the options mean together, once all are read; false with line->error set.
bool checkTogether(const Seen& seen, CommandLine* line) {
  const auto mistake = [line](std::string error) {
    line->error = std::move(error);
    return false;
  };
  const bool files = !line->files.empty();
  if (seen.listen && files) return mistake("--listen and a file cannot go together");
  if (seen.sources && (seen.listen || files)) return mistake("--sources stands alone");
  if ((seen.themes || seen.printConfig) && (seen.sources || seen.listen || files)) {
    return mistake(std::string(seen.themes ? "--themes" : "--print-config") + " stands alone");
  }
  // One file's lines over several tracks would be wrong on all but one.
  if (line->lyrics && (seen.listen || line->files.size() > 1)) {
    return mistake("--lyrics gives the lines of one track: name one file with it, or none");
  }
  if (line->configFile && line->noConfig) {
    return mistake("--config and --no-config: one of them, please");
  }
  return true;
}

CommandLine::Action actionOf(const Seen& seen) {
  if (seen.help) return CommandLine::Action::kHelp;
  if (seen.listen) return CommandLine::Action::kListen;
  if (seen.sources) return CommandLine::Action::kSources;
  if (seen.themes) return CommandLine::Action::kThemes;
  if (seen.printConfig) return CommandLine::Action::kPrintConfig;
  return CommandLine::Action::kRun;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  line.windowArgs.push_back(argv[0]);
  Seen seen;
  cli::OptionReader reader(argc, argv);
  for (cli::OptionReader::Word word; (word = reader.next()) != cli::OptionReader::Word::kEnd;) {
    if (word == cli::OptionReader::Word::kOperand) {
      line.files.emplace_back(reader.operand());
    } else if (!readOption(reader, &line, &seen)) {
      line.action = CommandLine::Action::kUsage;
      return line;
    }
  }
  if (!checkTogether(seen, &line)) {
    line.action = CommandLine::Action::kUsage;
    return line;
  }
  line.windowArgs.push_back(nullptr);
  line.action = actionOf(seen);
  return line;
}

std::string usageLine(const char* programName) {
  const char* name = programName && programName[0] ? programName : "ringbeat";
  return std::string("Usage: ") + name + " [WINDOW-OPTION...] [--] [FILE|FOLDER...]\n" +
         "       " + name + " [WINDOW-OPTION...] --listen[=NAME]\n" +
         "       " + name + " --sources | --themes | --print-config";
}

std::string helpText(const char* programName) {
  return usageLine(programName) +
         "\n"
         "Plays the FILEs in their order, or the audio file chosen in a file-open dialog when\n"
         "none is given, and draws them live in one window until the last has ended. With\n"
         "--listen it draws what the desktop is playing instead, until you quit.\n"
         "\n"
         "  FILE                   an audio file to play (after --, it may start with -); one\n"
         "                         that cannot be opened is skipped, its reason on stderr\n"
         "  FOLDER                 its audio files, in natural name order (2 before 10)\n"
         "  --listen               draw what the default output plays: the monitor of the\n"
         "                         sound server's default sink, following it when the default\n"
         "                         changes (never the default source, a microphone)\n"
         "  --listen=NAME          draw what the sink NAME plays (its monitor), or what the\n"
         "                         source NAME carries\n"
         "  --sources              list the names --listen=NAME takes, one a line: name, tab,\n"
         "                         description, and a tab and \"default\" on the default\n"
         "                         sink's monitor; monitors first. Exit 1 without a server\n"
         "  --config FILE          read the settings from FILE instead of\n"
         "                         $XDG_CONFIG_HOME/ringbeat/ringbeat.conf\n"
         "                         (~/.config/ringbeat/ringbeat.conf)\n"
         "  --no-config            read no settings file\n"
         "  --loop WHAT            after a track: none (the next, the end after the last),\n"
         "                         track (the same again) or playlist (the first after the last)\n"
         "  --shuffle              play the tracks in a random order\n"
         "  --lyrics FILE          the track's timed lyrics (.lrc) or subtitles (.srt), UTF-8,\n"
         "                         drawn in the room the figures leave (the next line dimmer,\n"
         "                         .lrc <mm:ss.xx> word stamps lit as sung); without it a\n"
         "                         track's lyrics are read from the .lrc beside it of the same\n"
         "                         name (song.flac: song.lrc), if there is one\n"
         "  --theme NAME           draw in the built-in theme NAME (over the file's theme)\n"
         "  --themes               list the built-in themes and end\n" +
         look::lookOptionsHelp(25) +
         "  --print-config         write the settings file of the picture the settings and\n"
         "                         --theme give (the default picture without them), every\n"
         "                         key explained, on standard output and end\n"
         "  --help                 show this help and end\n"
         "  -display DISPLAY       open the window on this X display\n"
         "  -iconic, -direct, -indirect, -sync, -gldebug\n"
         "                         further options of the window library (freeglut)\n"
         "\n"
         "Keys in the window:\n"
         "  f, F11, double-click   fullscreen on or off\n"
         "  Esc                    leave fullscreen\n"
         "  t                      the next theme\n"
         "  q, Ctrl+Q              quit\n"
         "  Space, k               pause or resume the track\n"
         "  Left, Right            seek 5 s back or on (with Shift: 60 s)\n"
         "  Home                   back to the start of the track\n"
         "  Up, Down, 0, 9         the stream's volume up or down, 2 % a step\n"
         "  n, p, PgDn, PgUp       the next or the previous track\n"
         "  L                      loop: none, the track, the tracks\n"
         "  s                      shuffle on or off\n"
         "\n"
         "While a file plays, the desktop's player controls (MPRIS: media keys, playerctl)\n"
         "see it as org.mpris.MediaPlayer2.ringbeat on the session bus.\n"
         "\n"
         "Standard output: two lines, the audio engine's error codes after starting the sound\n"
         "output and after opening the file (with several files, a line for each as it\n"
         "starts), or starting the capture with --listen (0:\n"
         "success; 10: no sink or source has that name, and the names are listed on\n"
         "standard error). A wrong settings file is named on standard error, line and key,\n"
         "and the window goes on with the defaults for what was wrong. Exit status 0; 1 when\n"
         "--listen=NAME names no sink or source; 2 for a wrong command line.\n";
}
