#pragma once
// The window program's player: what the window's keys and the desktop's player controls ask
// of the playing track (pause, seek, volume, tracks), carried out on the engine's stream, the
// track's analysis and the picture, and the state they show. One object, owned by the host;
// the window's thread only (freeglut's), where the keys and the desktop's commands arrive.

#include <cstdint>
#include <functional>

#include "analysis/analysis_session.h"
#include "audio/engine.h"
#include "render/window/commands.h"

class PlaybackControl {
 public:
  enum class Status { kStopped, kPaused, kPlaying };

  // The volume moves in steps of this many percent of the mixer's scale, as mpv's keys do.
  static constexpr int kVolumeStepPercent = 2;

  struct State {
    Status status = Status::kStopped;
    std::int64_t positionUs = 0;  // the position heard now, 0..lengthUs
    std::int64_t lengthUs = 0;
    int trackIndex = 0;  // of trackCount, from 0
    int trackCount = 1;
    double volume = 1.0;  // 0..1, as the mixer shows it
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = true;
    // Bumped by every seek: a jump of the position that time does not explain.
    std::uint64_t seekCount = 0;
  };

  // Plays on stream, already playing; analysis is the track's (restarted by every seek,
  // paused with the track). pausedChanged is told each change between paused and playing,
  // after the sound has paused or resumed (the picture holds still, the screen saver is let
  // go or held off again). All three must outlive the control.
  PlaybackControl(audio::Handle stream, analysis::AnalysisSession& analysis,
                  std::function<void(bool paused)> pausedChanged);

  void playPause();
  void play();
  void pause();
  // Paused at the start of the track.
  void stop();
  // One track: there is no other to go to, and nothing happens.
  void next();
  void previous();
  // To positionUs of the track, 0..its length (beyond: the track ends).
  void seekTo(std::int64_t positionUs);
  void seekBy(std::int64_t deltaUs);
  // 0..1, taken at the nearest step of the mixer's percent.
  void setVolume(double volume);
  void stepVolume(int steps);

  // A player's key (render::isPlayerCommand) carried out.
  void run(render::WindowCommand command);

  State state() const;

 private:
  void setPaused(bool paused);

  const audio::Handle stream_;
  analysis::AnalysisSession& analysis_;
  std::function<void(bool)> pausedChanged_;
  bool paused_ = false;
  bool stopped_ = false;
  int volumePercent_ = 100;
  std::uint64_t seekCount_ = 0;
};
