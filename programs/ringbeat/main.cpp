// ringbeat: plays the audio file named on the command line, or asks for one, and draws it live
// until the track ends; or, with --listen, draws what the desktop plays until the user quits.
//
// stdout carries exactly two lines, the engine's error code after start-up and after the play
// request (or the capture's start); a non-zero second code refuses with a notice and ends the
// run (with several files, a line per file after the first). freeglut's options go to
// freeglut; ours are --help, --listen[=NAME], --sources, the settings' and the files. A wrong command line ends the run before anything is opened, exit code 2; a
// --listen=NAME that names nothing ends after the notice with exit code 1.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine.h"
#include "audio/ffmpeg_setup.h"
#include "audio/pulse/output.h"
#include "desktop/file_chooser.h"
#include "desktop/message_box.h"
#include "desktop/source_listing.h"
#include "look/config_path.h"
#include "look/settings.h"
#include "look/settings_file.h"
#include "look/themes.h"
#include "player/track_list.h"
#include "programs/ringbeat/command_line.h"
#include "programs/ringbeat/live_program.h"

namespace {

// --listen=NAME that names no sink or source, after the notice.
constexpr int kExitNoSuchSource = 1;

// --sources: the names on stdout, exit 0; without a server a message on stderr, exit 1.
int listSources(audio::Engine& engine, const char* programName) {
  std::vector<audio::SourceInfo> sources;
  if (!engine.init(audio::makePulseOutput(), 44100, 0) || !engine.listSources(&sources)) {
    std::fprintf(stderr, "%s: cannot list the sources: %s\n", programName,
                 audio::errorText(engine.errorGetCode()));
    return 1;
  }
  std::fputs(desktop::sourceListing(sources).c_str(), stdout);
  engine.free();
  return 0;
}

// For a name that matched nothing: the names there are, on stderr.
void listSourcesOnStderr(audio::Engine& engine, const char* programName, const std::string& name) {
  std::vector<audio::SourceInfo> sources;
  if (!engine.listSources(&sources)) return;
  std::fprintf(stderr, "%s: no sink or source is named '%s'; there are:\n%s", programName,
               name.c_str(), desktop::sourceListing(sources).c_str());
}

// The settings file and --theme over it; a wrong key is named on stderr and its default kept,
// as every other line of the file still counts.
look::Settings chooseSettings(const CommandLine& commandLine, const char* programName) {
  look::SettingsRead read = look::loadSettings(
      commandLine.configFile, commandLine.noConfig,
      look::defaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  for (const std::string& problem : read.problems) {
    std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
  }
  if (!commandLine.theme.empty()) read.settings.theme = commandLine.theme;
  commandLine.look.applyTo(read.settings);
  return read.settings;
}

// The looks t steps through, from the settings file and the command line. Returns the index of
// the look to start with.
int chooseLooks(const CommandLine& commandLine, const char* programName,
                std::vector<render::Look>* looks) {
  look::SettingsRead read{chooseSettings(commandLine, programName), {}};
  *looks = look::looksForEveryTheme(read.settings);
  const auto all = look::themes();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (read.settings.theme == all[i].name) return static_cast<int>(i);
  }
  return 0;
}

// The tracks: the files and folders named, a line on stderr for each folder that gives none;
// else the one the dialog chose, or the empty path (*nothingChosen) when it chose none.
std::vector<std::filesystem::path> tracksToPlay(const CommandLine& commandLine,
                                                bool desktopStarted, const char* programName,
                                                bool* nothingChosen) {
  if (!commandLine.files.empty()) {
    player::TrackList list = player::listTracks(commandLine.files);
    for (const std::string& problem : list.problems) {
      std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    }
    return std::move(list.files);
  }
  // Read once when the stream is created; a cancelled dialog needs no reason: the user knows.
  std::filesystem::path chosen;
  if (desktopStarted) desktop::chooseAudioFile(nullptr, chosen);  // the path alone tells
  *nothingChosen = chosen.empty();
  return {std::move(chosen)};
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action == CommandLine::Action::kHelp) {
    std::fputs(helpText(argv[0]).c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLine::Action::kUsage) {
    std::fprintf(stderr, "%s: %s\n%s\n", argv[0], commandLine.error.c_str(),
                 usageLine(argv[0]).c_str());
    return 2;
  }
  // The process's one engine. The run ends with exit() from the window's loop, which leaves it
  // undestroyed under the worker and the callbacks that still use it.
  audio::Engine engine;
  audio::setUpFfmpeg();
  if (commandLine.action == CommandLine::Action::kSources) return listSources(engine, argv[0]);
  if (commandLine.action == CommandLine::Action::kThemes) {
    std::fputs(look::themeListing().c_str(), stdout);
    return 0;
  }
  if (commandLine.action == CommandLine::Action::kPrintConfig) {
    std::fputs(look::settingsText(chooseSettings(commandLine, argv[0])).c_str(), stdout);
    return 0;
  }
  const bool listening = commandLine.action == CommandLine::Action::kListen;
  std::vector<render::Look> looks;
  const int firstLook = chooseLooks(commandLine, argv[0], &looks);

  // GTK gets no argv: its options are not ours to offer. Without a display there is no dialog
  // and the path stays empty, which the stream creation reports.
  const bool desktopStarted = gtk_init_check(nullptr, nullptr);
  bool nothingChosen = false;
  std::vector<std::filesystem::path> tracks;
  if (!listening) tracks = tracksToPlay(commandLine, desktopStarted, argv[0], &nothingChosen);

  engine.init(audio::makePulseOutput(), 44100, 0);
  std::printf("%d\n", engine.errorGetCode());
  std::fflush(stdout);

  // Made once and never freed once its window runs: the window's callbacks and the analysis
  // worker use it until the process ends.
  auto* live = new LiveProgram(engine, argv[0], std::move(looks), firstLook);
  // For the files, a line per track tried: the code after opening and starting it.
  const int playCode = listening ? live->listen(commandLine.listenSource)
                                 : live->play(std::move(tracks), commandLine, !nothingChosen);
  if (playCode != 0) {
    // Nothing plays: no window will use the player or the looks.
    delete live;
    const bool noSuchSource = playCode == audio::kErrorSourceName;
    if (noSuchSource) listSourcesOnStderr(engine, argv[0], commandLine.listenSource);
    desktop::showMessageBox(desktop::kRefusalTitle, desktopStarted);
    // A name that matches nothing is the caller's mistake, which scripts must be able to tell;
    // a file that cannot be played ends as it always has.
    return noSuchSource ? kExitNoSuchSource : 0;
  }

  // The last step: freeglut's loop ends the process (exit status 0).
  live->run(commandLine);
}
