#include "programs/ringbeat/command_line.h"

#include <cstring>

#include "look/themes.h"

namespace {

// What freeglut's glutInit takes out of the command line itself (its X11 back end).
constexpr const char* kWindowOptionsWithValue[] = {"-display", "-geometry"};
constexpr const char* kWindowFlags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

template <std::size_t N>
bool isOneOf(const char* word, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (std::strcmp(word, name) == 0) return true;
  }
  return false;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  line.windowArgs.push_back(argv[0]);
  auto mistake = [&line](std::string error) {
    line.action = CommandLine::Action::kUsage;
    line.error = std::move(error);
    return line;
  };
  bool optionsEnded = false;
  bool help = false;
  bool listen = false;
  bool sources = false;
  bool themes = false;
  bool printConfig = false;
  // "--name VALUE" or "--name=VALUE"; nullptr (and a mistake noted) when VALUE is missing.
  auto valueOf = [&](const char* name, int& i) -> const char* {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
      return argv[i] + length + 1;
    }
    return i + 1 < argc ? argv[++i] : nullptr;
  };
  auto is = [](const char* word, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(word, name, length) == 0 && (word[length] == '\0' || word[length] == '=');
  };
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    const bool looksLikeOption = !optionsEnded && word[0] == '-' && word[1] != '\0';
    if (looksLikeOption) {
      if (std::strcmp(word, "--") == 0) {
        optionsEnded = true;
      } else if (std::strcmp(word, "--help") == 0) {
        help = true;
      } else if (std::strcmp(word, "--listen") == 0 || std::strncmp(word, "--listen=", 9) == 0) {
        if (listen) return mistake("--listen given twice");
        listen = true;
        if (word[8] == '=') {
          line.listenSource = word + 9;
          if (line.listenSource.empty()) return mistake("--listen= needs a sink or source name");
        }
      } else if (std::strcmp(word, "--sources") == 0) {
        sources = true;
      } else if (std::strcmp(word, "--themes") == 0) {
        themes = true;
      } else if (std::strcmp(word, "--print-config") == 0) {
        printConfig = true;
      } else if (std::strcmp(word, "--no-config") == 0) {
        line.noConfig = true;
      } else if (is(word, "--config")) {
        const char* value = valueOf("--config", i);
        if (!value || !value[0]) return mistake("--config needs a file");
        line.configFile = std::filesystem::path(value);
      } else if (is(word, "--theme")) {
        const char* value = valueOf("--theme", i);
        if (!value || !value[0]) return mistake("--theme needs a name");
        if (!look::findTheme(value)) {
          return mistake(std::string("no theme is named '") + value + "'; the themes are " +
                         std::string(look::themeNames()));
        }
        line.theme = value;
      } else if (is(word, "--loop")) {
        const char* value = valueOf("--loop", i);
        if (!value || (std::strcmp(value, "none") != 0 && std::strcmp(value, "track") != 0 &&
                       std::strcmp(value, "playlist") != 0)) {
          return mistake("--loop takes none, track or playlist");
        }
        line.loop = value;
      } else if (std::strcmp(word, "--shuffle") == 0) {
        line.shuffle = true;
      } else if (const char* equals = std::strchr(word, '=');
                 look::isLookOption(equals ? std::string_view(word, equals - word) : word)) {
        const std::string name(equals ? std::string_view(word, equals - word) : word);
        const char* value = valueOf(name.c_str(), i);
        if (!value) return mistake(name + " needs a value");
        std::string error;
        if (!look::readLookOption(name, value, &line.look, &error)) return mistake(error);
      } else if (isOneOf(word, kWindowOptionsWithValue)) {
        if (i + 1 >= argc) return mistake(std::string("option '") + word + "' needs a value");
        line.windowArgs.push_back(argv[i]);
        line.windowArgs.push_back(argv[++i]);
      } else if (isOneOf(word, kWindowFlags)) {
        line.windowArgs.push_back(argv[i]);
      } else {
        return mistake(std::string("unknown option '") + word + "'");
      }
      continue;
    }
    line.files.emplace_back(word);
  }
  const bool files = !line.files.empty();
  if (listen && files) return mistake("--listen and a file cannot go together");
  if (sources && (listen || files)) return mistake("--sources stands alone");
  if ((themes || printConfig) && (sources || listen || files)) {
    return mistake(std::string(themes ? "--themes" : "--print-config") + " stands alone");
  }
  if (line.configFile && line.noConfig) return mistake("--config and --no-config: one of them, please");
  line.windowArgs.push_back(nullptr);
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (listen) {
    line.action = CommandLine::Action::kListen;
  } else if (sources) {
    line.action = CommandLine::Action::kSources;
  } else if (themes) {
    line.action = CommandLine::Action::kThemes;
  } else if (printConfig) {
    line.action = CommandLine::Action::kPrintConfig;
  }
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
