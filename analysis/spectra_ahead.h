#pragma once
// The scan's passes as an AnalysisSource whose spectra are computed ahead of the detector.
//
// On the manual clock the position of every pass is known in advance (pass i plays at
// i x passPeriod of audio), and its spectrum depends only on the audio around that position.
// So one thread decodes the file, a pool of threads computes the spectra of the coming passes,
// and the detector takes them in pass order: the same positions, rate and spectra (bit for bit)
// as an engine's silent device on its manual clock gives pass by pass. With fewer cores the
// detector's own thread does the rest: the spectra with 2 (and a decoding thread), all of it
// with 1; the spectra are the same whatever the count.
//
// Memory is bounded whatever the file's length: the decoder keeps a fixed window of mono
// frames and stops while the pool is that far ahead of the detector, and the pool fills a
// fixed number of spectrum slots that the detector hands back as it goes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/spectrum.h"
#include "beat/analysis_source.h"

namespace audio {
class OfflineDecoder;
}

namespace analysis {

class SpectraAhead final : public beat::AnalysisSource {
 public:
  // Opens path and starts its threads for cores in all, the caller's counted: 1, none (the
  // caller's advance decodes and computes); 2, a decoding thread; n >= 3, that and n - 2
  // spectrum threads. passPeriod > 0. Only
  // passes 1, 1 + spectrumStride, 1 + 2 x spectrumStride ... get a spectrum (stride >= 1):
  // the others have their positions only (positionFrames), and readSpectrum gives no
  // meaningful spectrum there; a reader that takes every pass leaves the stride at 1. Returns kOk and sets *out,
  // or the error code that streamCreateFile gives for the file. The spectra are computed at
  // precision (spectrum.h; the engine's channelGetSpectrum at the same precision gives them).
  static int open(const std::filesystem::path& path, std::chrono::nanoseconds passPeriod,
                  int cores, std::unique_ptr<SpectraAhead>* out, std::uint64_t spectrumStride = 1,
                  audio::SpectrumPrecision precision = audio::SpectrumPrecision::kDouble);
  // Stops and joins the threads.
  ~SpectraAhead() override;
  SpectraAhead(const SpectraAhead&) = delete;
  SpectraAhead& operator=(const SpectraAhead&) = delete;

  // Moves to the next pass, as advancing the manual clock by passPeriod would; blocks until its
  // spectrum is ready. Before the first call the source stands at pass 0 (time 0).
  void advance();
  std::uint64_t pass() const { return pass_; }

  // The current pass's spectrum and position: what the engine's channelGetSpectrum gives at
  // that time. Calling thread (the one that calls advance) only.
  bool readSpectrum(beat::SpectrumFrame* frame) override;
  // The same spectrum where it lies, valid until the next advance(): no copy.
  const float* spectrum() const { return currentSpectrum_; }

  // What the decoding met, OfflineDecoder's counts, once it has ended: waits for it (after the
  // last pass only its end is left). Calling thread.
  struct DecodingDamage {
    std::uint64_t damagedPackets = 0;
    std::uint64_t decodedFrames = 0;
    std::uint64_t declaredFrames = 0;
  };
  DecodingDamage decodingDamage();
  std::uint64_t positionFrames() override { return currentPosition_; }
  std::uint64_t lengthFrames() override { return lengthFrames_; }
  int rateHz() override { return rateHz_; }

 private:
  SpectraAhead() = default;
  std::uint64_t heardFrames(std::uint64_t pass) const;
  std::uint64_t windowEnd(std::uint64_t pass) const;
  std::uint64_t keptFrom(std::uint64_t job) const;
  bool admits(std::uint64_t job) const;
  bool jobAvailable() const;
  void offerJob();
  enum class DecodeStep { kMore, kFull, kEnded };
  DecodeStep decodeSome();
  void publishDecoded();
  void decodeLoop();
  void spectrumLoop();
  void computeJob(std::uint64_t job, std::uint64_t available, bool done);
  void enterPass();

  std::unique_ptr<audio::OfflineDecoder> decoder_;
  std::int64_t passPeriodNs_ = 0;
  int rateHz_ = 0;
  std::uint64_t lengthFrames_ = 0;
  std::uint64_t lastPass_ = 0;      // first pass whose time is at or past the length
  std::uint64_t passesPerJob_ = 1;  // a job: consecutive passes, one thread's unit of work
  std::uint64_t spectrumStride_ = 1;
  audio::SpectrumPrecision precision_ = audio::SpectrumPrecision::kDouble;
  std::uint64_t jobSlots_ = 1;      // jobs whose spectra are held at once

  int poolThreads_ = 0;        // spectrum threads; 0: the detector computes the spectra
  bool decodesOnDetector_ = false;  // no decoding thread: the detector decodes as it waits

  // The decoder's side (its thread, or the detector's where there is none).
  std::vector<float> chunk_;
  std::uint64_t chunkFrames_ = 0;
  std::uint64_t chunkOffset_ = 0;  // frames of chunk_ already kept
  std::uint64_t decoded_ = 0;      // frames kept; written_ follows it in steps
  std::uint64_t published_ = 0;    // written_ as the decoder last set it
  std::uint64_t limit_ = 0;        // frames it may reach, as of its last look at heldJob_

  std::vector<float> mono_;  // frame f at f & monoMask_
  std::uint64_t monoMask_ = 0;
  std::vector<float> spectra_;                // jobSlots_ x passesPerJob_ x beat::kSpectrumValues
  std::vector<std::uint64_t> positionFrames_;  // per pass slot

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable work_;   // a job may be available to an idle spectrum thread
  std::condition_variable room_;   // heldJob_ moved on: the decoder may have room
  std::condition_variable ready_;  // a job's spectra are ready
  int idleThreads_ = 0;
  bool decoderWaits_ = false;
  bool detectorWaits_ = false;
  std::uint64_t written_ = 0;         // mono frames decoded
  bool decodeDone_ = false;
  std::uint64_t nextJob_ = 0;  // the next job a spectrum thread takes
  std::uint64_t heldJob_ = 0;  // the detector's job; slots of earlier jobs are free
  std::vector<char> jobReady_;  // per job slot
  bool stop_ = false;

  // The detector's side.
  std::uint64_t pass_ = 0;
  const float* currentSpectrum_ = nullptr;
  std::uint64_t currentPosition_ = 0;
  bool holding_ = false;

  std::thread decoderThread_;
  std::vector<std::thread> spectrumThreads_;
};

}  // namespace analysis
