#pragma once
// Sub-band energy beat detector and tempo estimator for one stream.
//
// Every process() is one analysis frame: read the spectrum, square it, sum 32 bands of 32
// values into energies, keep each band's last 21 energies and their average, find the bands
// whose beat test turns true (onsets), turn each band's onsets of the last 2 s into a tempo,
// append the tempi to the tempo list and return its median.
//
// Analysis thread only: the detector and its module state are not synchronised. The module
// state (tempo list, band flags) belongs to whoever makes the detector: a session per track.

#include <array>
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "beat/analysis_source.h"
#include "beat/tempo_list.h"

namespace beat {

// Per-band "inside a beat" flags, shared by every detector built on the same module state.
struct BandBeatFlags {
  std::array<bool, 32> bandBeatActive{};  // literal 32: bandCount must not exceed it
  bool bandBeatFlagsReady = false;        // set by the first tempo update
};

class BeatDetector {
 public:
  // Reads source and keeps its module state in tempoList and flags, all of which must
  // outlive the detector. Reads nothing at construction.
  BeatDetector(AnalysisSource& source, TempoValues& tempoList, BandBeatFlags& flags);

  BeatDetector(const BeatDetector&) = delete;
  BeatDetector& operator=(const BeatDetector&) = delete;

  // One analysis frame on a spectrum read from the source. Returns the current tempo in beats
  // per minute, 0..199: 0 until some band has had two onsets at most beatWindowMs apart. A
  // failed spectrum read counts as silence.
  unsigned process();
  // The same on a frame the caller read (nullptr: a failed read, silence); an onset's time is
  // the frame's own position.
  unsigned process(const SpectrumFrame* frame);

  // Element i of the result is values[i] squared, single precision. count >= 0.
  static std::unique_ptr<float[]> squareSpectrum(const float* values, int count);

  // Replaces energies with bands energies: band b sums (bands / count) * squared[k] for
  // k = bands*b .. bands*b + bands-1, stopping at count. Reserved room is kept.
  static void computeBandEnergies(const float* squared, std::vector<float>& energies, int bands,
                                  int count);

  // Rebuilds averageEnergy: one pushHistory per entry of instant, in band order.
  void updateAverages(const std::vector<float>& instant,
                      std::vector<std::vector<float>>& histories);

  // Appends instantEnergy[band] to histories[band], drops its oldest entry beyond
  // historyLength, and returns the history's sum divided by its entry count + 1.
  float pushHistory(int band, std::vector<std::vector<float>>& histories);

  // 1.0 when instantEnergy[band] > beatSensitivity * averageEnergy[band] (strict), else 0.0.
  // Valid after updateAverages in the same frame; band 0..bandCount-1.
  float isBeat(int band) const;

  // Finds this frame's onsets, records their times (positionFrames, the frame's own) and
  // appends every band tempo below 200.
  void updateTempo(std::uint64_t positionFrames);

  // Read-only views of the detector's state, for tests and tools.
  const std::vector<float>& instantEnergies() const { return instantEnergy; }
  const std::vector<float>& averageEnergies() const { return averageEnergy; }
  const std::vector<std::vector<float>>& energyHistories() const { return energyHistory; }
  const std::vector<std::queue<unsigned>>& onsetTimesMs() const { return beatTimes; }

 private:
  void initialise();
  // Playback time of an onset in whole milliseconds, from the full 64-bit position.
  std::uint32_t onsetTimeMs(std::uint64_t positionFrames);

  std::vector<float> instantEnergy;
  std::vector<float> averageEnergy;
  std::vector<std::vector<float>> energyHistory;
  std::vector<std::queue<unsigned>> beatTimes;

  AnalysisSource* source_;
  TempoValues* tempoList_;
  BandBeatFlags* flags_;
};

}  // namespace beat
