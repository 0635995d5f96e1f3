#pragma once
// The window program's live parts, owned by the one object main makes: the tracks' player and
// the desktop's controls over it, or for --listen the capture and the desktop's title; the
// screen saver held off while a track plays; the looks; the track's analysis and picture, and
// the loudness the window reads. freeglut's callbacks carry no pointer of ours, so from run()
// on they reach it through the one pointer this class keeps. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/resting_sleeper.h"
#include "analysis/visual_session.h"
#include "audio/engine.h"
#include "beat/analysis_source.h"
#include "desktop/screen_saver.h"
#include "player/desktop_controls.h"
#include "player/listen_title.h"
#include "player/playback_control.h"
#include "programs/ringbeat/command_line.h"
#include "render/look.h"
#include "window/commands.h"

class LiveProgram {
 public:
  // engine must outlive the object; looks (>= 1) are what t steps through, from looks[firstLook].
  LiveProgram(audio::Engine& engine, const char* programName, std::vector<render::Look> looks,
              int firstLook);
  ~LiveProgram();
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  // The tracks in their order (--loop and --shuffle from commandLine), the first that plays
  // started now: a line per track tried on stdout, and with giveReasons a line on stderr per
  // track that cannot play. Returns 0 when one plays, else the last code.
  int play(std::vector<std::filesystem::path> tracks, const CommandLine& commandLine,
           bool giveReasons);

  // --listen: what the server carries from source on (empty: the default sink's monitor),
  // its code on stdout. Returns that code.
  int listen(const std::string& source);

  // After play or listen returned 0: the window and its main loop, which end the process
  // (freeglut's exit(0), or a signal's code), so the call never returns. The object must not
  // be freed: the callbacks and the detached analysis worker use it until the exit.
  void run(CommandLine& commandLine);

 private:
  class StreamLevels;
  class PlayerTime;

  bool listening() const { return !player_; }
  void startAnalysis();
  void openWindow(CommandLine& commandLine);
  void startDesktop();
  // While paused the picture holds still and the screen saver may run.
  void pausedChanged(bool paused);
  // A new track plays on stream: the window's loudness and lyrics follow it.
  void trackStarted(audio::Handle stream);

  // freeglut's and the window's callbacks, through running_.
  static void runPlayerCommand(window::WindowCommand command);
  static bool playOnAtTrackEnd();
  static void publishTick(int);
  static void pollTitle(int);
  // The exit handler: the desktop's controls and title gone (their threads ended, the cover
  // art removed) and the screen saver let go, before the process ends.
  static void leaveDesktop();

  inline static LiveProgram* running_ = nullptr;

  audio::Engine& engine_;
  const char* const programName_;
  const std::vector<render::Look> looks_;
  const int firstLook_;
  std::unique_ptr<player::PlaybackControl> player_;  // none while listening
  audio::Handle capture_ = 0;                         // while listening
  desktop::ScreenSaver screenSaver_;
  std::unique_ptr<beat::AnalysisSource> source_;
  std::unique_ptr<analysis::RestingSleeper> restingSleeper_;  // --listen only
  std::unique_ptr<analysis::VisualSession> session_;
  std::unique_ptr<StreamLevels> levels_;
  // --lyrics FILE, for the first track; without it each track's .lrc beside it.
  std::optional<std::filesystem::path> lyricsFile_;
  std::unique_ptr<PlayerTime> playerTime_;  // the lyrics' time, from the first track on
  std::unique_ptr<player::DesktopControls> controls_;  // with a session bus, for the tracks
  std::unique_ptr<player::ListenTitle> title_;         // with a session bus, for --listen
};
