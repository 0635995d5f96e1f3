#pragma once
// The program's command line: freeglut's own options, ours, and the files (or folders) to play or
// one sound to listen to.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "look/look_options.h"

struct CommandLine {
  enum class Action {
    kRun,      // play: the files if any were given, else ask for one in the dialog
    kListen,   // --listen[=NAME]: draw what the sound server carries, until the user quits
    kSources,  // --sources: list the names --listen=NAME takes on stdout and end
    kThemes,       // --themes: list the built-in themes on stdout and end
    kPrintConfig,  // --print-config: write the chosen settings as a file on stdout and end
    kHelp,   // --help: print the usage on stdout and end, exit 0, nothing opened
    kUsage,  // a mistake: print error and the usage line on stderr, exit 2, nothing opened
  };
  Action action = Action::kRun;
  // argv[0] and the window library's options with their values, in their order, for
  // glutInit; followed by a null pointer as argv is. Points into the argv given.
  std::vector<char*> windowArgs;
  // The files and folders named on the command line, in their order, as the command line's
  // bytes; empty: the dialog asks for one.
  std::vector<std::filesystem::path> files;
  // kListen: the sink or source named by --listen=NAME; empty for plain --listen (the monitor
  // of the server's default sink, whichever sink that is at the time).
  std::string listenSource;
  // --config FILE: the settings file to read instead of the default one.
  std::optional<std::filesystem::path> configFile;
  // --lyrics FILE: the one track's timed lyrics instead of the .lrc beside it.
  std::optional<std::filesystem::path> lyrics;
  // --no-config: read no settings file.
  bool noConfig = false;
  // --loop WHAT: "none", "track" or "playlist"; --shuffle.
  std::string loop = "none";
  bool shuffle = false;
  // --theme NAME: a built-in theme's name, over the file's; empty: the file's.
  std::string theme;
  // --scale F and the other look options, over the file's keys.
  look::LookOptions look;
  // What was wrong, for kUsage ("unknown option '-x'").
  std::string error;
};

// Splits argv (argc >= 1) into the window library's options, which keep their place for
// glutInit (-display and -geometry with a value; -direct, -indirect, -iconic, -gldebug,
// -sync), --help, --listen, --listen=NAME, --sources, and files. "--" ends the options:
// everything after it is a file name, also one that starts with '-'. "-" alone is a file
// name. Any other word starting with '-' is an unknown option; -display or
// -geometry without a value, --listen=NAME with an empty name, and any two of a file,
// --listen and --sources together, --config with --no-config, a --theme that names no built-in
// theme, and --themes or --print-config beside a file, --listen or --sources are mistakes too
// (kUsage). --help wins over everything but a mistake. Pure: touches nothing but its result.
CommandLine parseCommandLine(int argc, char** argv);

// The usage lines, "Usage: ringbeat [WINDOW-OPTION...] [--] [FILE|FOLDER...]" and the --listen and
// --sources forms, with the program's name taken from argv[0] when there is one.
std::string usageLine(const char* programName);

// The --help text: the usage line, then what the arguments and the keys do.
std::string helpText(const char* programName);
