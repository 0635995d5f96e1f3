#pragma once
// The analysis of one track: the beat detector with its tempo list and band flags, the pass that
// drives it, and what the pass publishes for the frames. A host makes one per track and drives
// it (a thread of its own in the window, pass by pass in the offline tools); nothing of it is
// process-wide, so two sessions never share a tempo or a spectrum.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "analysis/display_spectrum.h"
#include "analysis/spectrum_smoothing.h"
#include "beat/beat_detector.h"
#include "beat/analysis_source.h"
#include "beat/tempo_list.h"

namespace analysis {

// The audio time one pass stands for when passes do not run in real time (the tempo tool, the
// renderer): the live pass's kPassSleep plus the work of a pass, as measured on the live program.
inline constexpr std::chrono::nanoseconds kOfflinePassPeriod = std::chrono::microseconds(3300);

// The live pass's pause at the start of every pass: the real-time counterpart of
// kOfflinePassPeriod, the rest of which is the pass's own work.
inline constexpr std::chrono::milliseconds kPassSleep{3};

// A paused session's pause per pass instead: it reads and publishes nothing, so it only waits
// to be resumed, within about a frame.
inline constexpr std::chrono::milliseconds kPausedPassSleep{20};

class AnalysisSession {
 public:
  using Sleeper = std::function<void(std::chrono::nanoseconds)>;

  // Set-up: reads the position, then the length of source; the detector reads source and keeps
  // its state in this session's tempoList and bandBeatFlags. source must outlive the session.
  // sleeper is called with kPassSleep once per runPass (a real sleep live, a clock step
  // offline; empty: no pause). Made on any thread; from then on every call but the reads of the
  // published values is the analysis thread's.
  AnalysisSession(beat::AnalysisSource& source, Sleeper sleeper);

  // The same, but the detector appends to tempoValues instead of tempoList (benchmarks that
  // compare ways of storing the list). tempoValues must outlive the session.
  AnalysisSession(beat::AnalysisSource& source, Sleeper sleeper, beat::TempoValues& tempoValues);

  AnalysisSession(const AnalysisSession&) = delete;
  AnalysisSession& operator=(const AnalysisSession&) = delete;

  // One pass, in this order: end test (raises trackEnded when the position read
  // last is at or past the length, on every such pass), sleep, one spectrum read with its
  // position, the detector pass on it published as currentBpm, smoothing of the same spectrum,
  // publication of all 1024 smoothed values into displaySpectrum (relaxed stores, increasing
  // index); the read's position is the next end test's. Cost: one spectrum read, one detector
  // pass and the smoothing; allocates nothing but the detector's squared copy.
  //
  // One read where the worker's design reads twice (inside the detector, then its own spectrum
  // and position): offline both reads see the same moment of the manual clock, so the results
  // are the same to the bit; live the second read is a detector pass (well under a
  // millisecond) later, which no frame can show, so the display loses nothing.
  //
  // A restart asked for (requestRestart) is carried out first; while paused (setPaused) a
  // pass is the end test and a kPausedPassSleep sleep alone.
  void runPass();

  // Starts the analysis again where the source now stands, as a session made there would: the
  // position and length read again, the end request lowered, the detector's histories and
  // onsets, the band flags and tempoList (not a list given to the second constructor)
  // emptied, currentBpm 0 until new beats come. For a seek or a new track on the same source,
  // so the picture never shows the old place's tempo. Any thread; the next pass carries it
  // out, even while paused.
  void requestRestart() { restartRequested_.store(true, std::memory_order_release); }

  // While paused the passes read nothing and publish nothing: currentBpm and displaySpectrum
  // hold still, as the picture does. Any thread.
  void setPaused(bool paused) { paused_.store(paused, std::memory_order_release); }
  bool paused() const { return paused_.load(std::memory_order_acquire); }

  // The detector step of a pass alone, published as currentBpm: the tempo tool's pass, which
  // draws nothing and so needs neither the second spectrum read nor the smoothing. Returns the
  // tempo, 0..199.
  unsigned detectTempo();
  // The same on a frame the host read (the tempo scan's, which reads each pass's spectrum once
  // for its position too).
  unsigned detectTempo(const beat::SpectrumFrame& frame);

  // Position read last and the length read at set-up, in frames, -1 when the read failed.
  std::int64_t positionFrames() const { return positionFrames_; }
  std::int64_t lengthFrames() const { return lengthFrames_; }

  beat::BeatDetector& detector() { return *detector_; }
  const beat::BeatDetector& detector() const { return *detector_; }

  // The detector's module state, for this track only. Analysis thread only.
  beat::TempoList tempoList;
  beat::BandBeatFlags bandBeatFlags;

  // Published by the passes, read by the frames on another thread. std::atomic, each written
  // whole: a frame may mix two passes' spectra, never sees a torn value.
  // Current tempo in beats per minute, 0..199, 0 until the first pass; written once per pass.
  std::atomic<int> currentBpm{0};
  // Smoothed spectrum for display, zeros until the first pass; written in one sweep per pass.
  DisplaySpectrum displaySpectrum{};
  // Raised when the track has ended, and again on every later pass. The window's main thread
  // checks it and leaves its main loop itself.
  std::atomic<bool> trackEnded{false};

 private:
  void restart();

  beat::AnalysisSource& source_;
  Sleeper sleeper_;
  std::int64_t positionFrames_;
  std::int64_t lengthFrames_;
  beat::TempoValues& tempoValues_;
  std::optional<beat::BeatDetector> detector_;  // always holds one; made again by a restart
  std::atomic<bool> restartRequested_{false};
  std::atomic<bool> paused_{false};
  beat::SpectrumFrame fftBuffer_{};
  std::array<float, kSmoothedValues> smoothingBuffer_{};
};

}  // namespace analysis
