#pragma once
// The window program's player: the tracks `ringbeat FILE...` plays in order, and what the
// window's keys and the desktop's player controls ask of them (pause, seek, volume, next and
// previous), carried out on the engine's streams, the tracks' analysis and the picture, with
// the state they show. One object, owned by the host; the window's thread only (freeglut's),
// where the keys, the desktop's commands and the track's end arrive; stream() any thread.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "analysis/analysis_session.h"
#include "audio/engine.h"
#include "beat/analysis_source.h"
#include "player/player_command.h"

namespace player {

class PlaybackControl {
 public:
  enum class Status { kStopped, kPaused, kPlaying };
  using Loop = LoopMode;

  // The volume moves in steps of this many percent of the mixer's scale, as mpv's keys do,
  // up to kMaxVolumePercent where the server amplifies above 100 %, else up to 100 %.
  static constexpr int kVolumeStepPercent = 2;
  static constexpr int kMaxVolumePercent = 130;

  struct State {
    Status status = Status::kStopped;
    std::int64_t positionUs = 0;  // the position heard now, 0..lengthUs
    std::int64_t lengthUs = 0;
    int trackIndex = 0;  // of the tracks given, from 0
    std::filesystem::path file;  // the track's
    double volume = 1.0;  // the stream's, as the mixer shows it: 0..1.3 (1 is 100 %)
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = true;
    Loop loop = Loop::kNone;
    bool shuffle = false;
    // Bumped by every seek: a jump of the position that time does not explain.
    std::uint64_t seekCount = 0;
  };

  struct Hooks {
    // Each change between paused and playing, after the sound has paused or resumed (the
    // picture holds still, the screen saver is let go or held off again).
    std::function<void(bool paused)> pausedChanged;
    // A new track plays on stream (the window's loudness follows it).
    std::function<void(audio::Handle stream)> trackStarted;
  };

  // tracks in their order, played on engine (which must outlive the control); out takes a
  // line per track started (the engine's code after opening and starting it), err a line per
  // track skipped with its reason, or for a single track the reason it cannot play (err null:
  // no reason is given, as for the dialog cancelled; with several tracks err is needed).
  PlaybackControl(audio::Engine& engine, std::vector<std::filesystem::path> tracks, Hooks hooks,
                  std::FILE* out, std::FILE* err, const char* programName);

  audio::Engine& engine() const { return engine_; }

  // Opens and starts the first track that plays, skipping those that do not. Returns 0 when
  // one plays, else the code of the last one tried (kErrorHandle when none was given).
  int start();

  // The stream playing now (0 before start). Any thread.
  audio::Handle stream() const { return stream_.load(std::memory_order_acquire); }

  // The tracks' analysis, restarted by every seek and new track, paused with the track; set
  // once, after start (it reads the stream at its set-up). Must outlive the control.
  void attachAnalysis(analysis::AnalysisSession& analysis) { analysis_ = &analysis; }

  void playPause();
  void play();
  void pause();
  // Paused at the start of the track.
  void stop();
  // The next or previous track that plays; nothing when there is none.
  void next();
  void previous();
  // To positionUs of the track, 0..its length (beyond: the track ends).
  void seekTo(std::int64_t positionUs);
  void seekBy(std::int64_t deltaUs);
  // 0..the top (kMaxVolumePercent / 100, or 1 where the server does not amplify), taken at the
  // nearest percent of the mixer's; the next tracks open at it. Steps count from the stream's
  // volume as the server has it now (a mixer may have moved it).
  void setVolume(double volume);
  void stepVolume(int steps);

  void setLoop(Loop loop);
  // None, Track, Playlist, None ... (the L key).
  void cycleLoop();
  // On: the tracks after the current one in a random order, the current one first; off: the
  // given order again, from the current track. Either way the current track plays on.
  void setShuffle(bool shuffle);

  // A command of the keys or of the desktop's controls carried out.
  void run(const PlayerCommand& command);

  // The track has been heard to its end (the analysis asks the window to end): starts the
  // next track that plays and returns true, or returns false when there is none (the run
  // ends). Also true when the track playing has not ended (a request about the one before).
  bool advanceAtEnd();

  State state() const;

 private:
  void setPaused(bool paused);
  // Opens tracks_[index] (or takes the preloaded one) and starts it; prints its line. Returns
  // its code.
  int startTrack(std::size_t index);
  // Starts the first track that plays from index on in direction step (+1, -1); true when one
  // does.
  bool startFrom(std::size_t index, int step);
  void preloadNext();
  // The preloaded track, when it is the one that follows, plays on in the playing track's
  // server stream with nothing between the two (the engine's channelSetNext).
  void followWithPreloaded();
  void setVolumePercent(long percent);
  // kMaxVolumePercent, or 100 where the stream's sink does not amplify (or has not said yet).
  int topVolumePercent() const;

  audio::Engine& engine_;
  const std::vector<std::filesystem::path> given_;  // the tracks in the order given
  std::vector<std::filesystem::path> tracks_;  // the order they play in (shuffled or given)
  Hooks hooks_;
  std::FILE* const out_;
  std::FILE* const err_;
  const char* const programName_;
  std::atomic<audio::Handle> stream_{0};
  analysis::AnalysisSession* analysis_ = nullptr;
  std::size_t index_ = 0;
  // The next track, opened ahead so that it starts at once when this one ends.
  audio::Handle preloaded_ = 0;
  std::size_t preloadedIndex_ = 0;
  // Per track: the code its opening failed with while looking ahead (kOk: none known).
  std::vector<int> openFailures_;
  bool paused_ = false;
  bool stopped_ = false;
  Loop loop_ = Loop::kNone;
  bool shuffle_ = false;
  // The volume the next track opens at: the one the stream before had at its end (set here or
  // in a mixer). Negative until a track has played: the server's own.
  float chosenVolume_ = -1.0f;
  std::uint64_t seekCount_ = 0;
};

// The analysis's view of whichever track plays: the control's stream at each read.
class CurrentTrackSource final : public beat::AnalysisSource {
 public:
  explicit CurrentTrackSource(const PlaybackControl& control) : control_(control) {}
  bool readSpectrum(beat::SpectrumFrame* frame) override;
  std::uint64_t positionFrames() override;
  std::uint64_t lengthFrames() override;
  int rateHz() override;

 private:
  const PlaybackControl& control_;
};

}  // namespace player
