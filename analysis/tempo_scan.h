#pragma once
// The tempo of a whole file, offline: the file plays on the silent device of an engine of the
// scan's own, under that engine's manual clock, and an analysis session's detector runs once per
// fixed step of that clock, as fast as the machine allows. The same file and step always give
// the same tempi, and scans may run side by side on any threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "analysis/analysis_session.h"
#include "audio/spectrum.h"

namespace analysis {

struct TempoScanOptions {
  // Audio time between two detector passes. > 0.
  std::chrono::nanoseconds passPeriod = kOfflinePassPeriod;
  // Audio time between two rows. > 0.
  std::chrono::nanoseconds rowInterval = std::chrono::milliseconds(100);
  // 0: the file plays on the scan's engine's silent device and every pass reads the engine, one
  // after the other. >= 1: the file is decoded apart and the spectra of the coming passes are
  // computed ahead (SpectraAhead) on this many cores in all, the calling thread's counted; the
  // engine is not used. Both give the same rows, bit for bit.
  int cores = 0;
  // When set, each pass hands its spectrum (kSpectrumValues magnitudes, zeros when the read
  // failed; valid during the call) and its audio time to onSpectrum instead of running the
  // beat detector; rows then carry bpm 0 and finalBpm is 0. Calling thread.
  std::function<void(const float* spectrum, std::chrono::nanoseconds audioTime)> onSpectrum;
  // With onSpectrum: only passes 1, 1 + spectrumStride, 1 + 2 x spectrumStride ... (counted
  // from 1) reach it, and with cores >= 1 the other passes' spectra are not computed at
  // all. >= 1; the rows and their times stay as they are.
  std::uint64_t spectrumStride = 1;
  // The spectra's precision, either way of scanning (spectrum.h): kSingle is faster and may
  // change a tempo where two candidates stand within rounding of each other.
  audio::SpectrumPrecision spectrumPrecision = audio::SpectrumPrecision::kDouble;
};

struct TempoRow {
  std::chrono::nanoseconds audioTime;  // k x rowInterval, k = 1, 2, ...
  unsigned bpm;                        // the tempo of the first pass at or after audioTime
};

struct TempoScanResult {
  int errorCode = 0;        // an audio::ErrorCode; 0 when the whole file was scanned
  unsigned finalBpm = 0;    // the tempo of the last pass
  std::uint64_t passes = 0;
  std::chrono::nanoseconds audioTime{0};  // audio time scanned
  // With cores >= 1, what the decoding met (the engine's scan leaves them 0): packets that could
  // not be read or decoded, the frames decoded, and the length the file's header states (0:
  // none), which a truncated file falls short of.
  std::uint64_t damagedPackets = 0;
  std::uint64_t decodedFrames = 0;
  std::uint64_t declaredFrames = 0;
  int rateHz = 0;  // of those frames
};

// Scans path from its start until the first pass whose position (read after the previous
// pass) is at or past the length, the worker's end test. Each pass advances the clock by
// passPeriod, then runs the detector. onRow gets every row whose time lies within the file;
// onProgress, if set, gets the fraction of the file played (0..1) after every pass. Each scan
// makes a session (and an engine) of its own, so other scans in the process, earlier or at the
// same time, do not matter. Calling thread only. Memory stays bounded whatever the length.
TempoScanResult scanTempo(const std::filesystem::path& path, const TempoScanOptions& options,
                          const std::function<void(const TempoRow&)>& onRow,
                          const std::function<void(double)>& onProgress = {});

}  // namespace analysis
