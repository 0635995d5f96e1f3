/*
 * Sorts the argument words in one pass from left to right into window options, the help request
 * and one file name. Every mistake goes through one lambda that marks the result as kUsage and
 * ends the parse at once, so only the first mistake is reported. Help does not end the parse:
 * "--help --foo" is still a mistake.
 */
#include "app/command_line.h"

#include <cstring>

namespace {

// What freeglut's glutInit takes out of the command line itself (its X11 back end).
constexpr const char* kWindowOptionsWithValue[] = {"-display", "-geometry"};
constexpr const char* kWindowFlags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

// N is deduced from the array, so a list can grow without a separate count. Words must match
// whole: "-geometry=1x1" is not "-geometry".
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
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // The test of word[1] leaves a lone "-" to be a file name; an empty word fails the first test
    // and is one too.
    const bool looksLikeOption = !optionsEnded && word[0] == '-' && word[1] != '\0';
    if (looksLikeOption) {
      if (std::strcmp(word, "--") == 0) {
        optionsEnded = true;
      } else if (std::strcmp(word, "--help") == 0) {
        line.action = CommandLine::Action::kHelp;
      } else if (isOneOf(word, kWindowOptionsWithValue)) {
        if (i + 1 >= argc) return mistake(std::string("option '") + word + "' needs a value");
        line.windowArgs.push_back(argv[i]);
        // The ++i consumes the value, so one that starts with '-' is not read as an option.
        line.windowArgs.push_back(argv[++i]);
      } else if (isOneOf(word, kWindowFlags)) {
        line.windowArgs.push_back(argv[i]);
      } else {
        return mistake(std::string("unknown option '") + word + "'");
      }
      continue;
    }
    if (line.file) return mistake("more than one file given");
    line.file = std::filesystem::path(word);
  }
  // The null counts in size(), so a caller passing an argc must subtract one. Results returned
  // through mistake lack it.
  line.windowArgs.push_back(nullptr);
  return line;
}

std::string usageLine(const char* programName) {
  // Covers a null or empty argv[0].
  const char* name = programName && programName[0] ? programName : "ringbeat";
  return std::string("Usage: ") + name + " [WINDOW-OPTION...] [--] [FILE]";
}

std::string helpText(const char* programName) {
  return usageLine(programName) +
         "\n"
         "Plays FILE, or the audio file chosen in a file-open dialog when none is given, and\n"
         "draws it live in a window until the track has ended.\n"
         "\n"
         "  FILE                   the audio file to play (after --, it may start with -)\n"
         "  --help                 show this help and end\n"
         "  -display DISPLAY       open the window on this X display\n"
         "  -iconic, -direct, -indirect, -sync, -gldebug\n"
         "                         further options of the window library (freeglut)\n"
         "\n"
         "Keys in the window:\n"
         "  f, F11, double-click   fullscreen on or off\n"
         "  Esc                    leave fullscreen\n"
         "  q, Ctrl+Q              quit\n"
         "\n"
         "Standard output: two lines, the audio engine's error codes after starting the sound\n"
         "output and after opening the file (0: success). Exit status 0; 2 for a wrong\n"
         "command line.\n";
}
