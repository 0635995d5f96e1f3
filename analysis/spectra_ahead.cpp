#include "analysis/spectra_ahead.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "audio/engine.h"
#include "audio/frame_time.h"
#include "audio/offline_decoder.h"
#include "audio/ring_window.h"
#include "audio/spectrum.h"

namespace analysis {

namespace {

constexpr std::int64_t kHalfWindow = audio::kSpectrumFrames / 2;

// Mono frames kept: the windows of every job in flight, whatever the pass period and rate.
constexpr std::uint64_t kMinMonoFrames = std::uint64_t{1} << 21;  // 8 MiB of floats
constexpr std::uint64_t kMaxPassesPerJob = 32;
// Spectra held: 16 jobs (4 MiB, about 1.7 s of audio at the default pass), or one more than
// the threads. The pool only has to keep up with one decoding thread; a longer lead would only
// add memory that the detector reads back from further away.
constexpr int kJobSlots = 16;
constexpr std::uint64_t kPublishFrames = 2048;

}  // namespace

int SpectraAhead::open(const std::filesystem::path& path, std::chrono::nanoseconds passPeriod,
                       int cores, std::unique_ptr<SpectraAhead>* out, std::uint64_t spectrumStride,
                       audio::SpectrumPrecision precision) {
  std::unique_ptr<SpectraAhead> source(new SpectraAhead);
  if (const int opened = audio::OfflineDecoder::open(path, &source->decoder_); opened != audio::kOk) {
    return opened;
  }
  SpectraAhead& s = *source;
  s.passPeriodNs_ = std::max<std::int64_t>(1, passPeriod.count());
  s.spectrumStride_ = std::max<std::uint64_t>(1, spectrumStride);
  s.precision_ = precision;
  s.rateHz_ = s.decoder_->rateHz();
  s.lengthFrames_ = s.decoder_->lengthFrames();

  // The first pass whose time reaches the length: its position is the length and ends the scan.
  const auto rate = static_cast<unsigned __int128>(s.rateHz_);
  auto last = static_cast<std::uint64_t>(static_cast<unsigned __int128>(s.lengthFrames_) *
                                         1'000'000'000 / (rate * static_cast<unsigned __int128>(s.passPeriodNs_)));
  while (s.heardFrames(last) < s.lengthFrames_) ++last;
  while (last > 0 && s.heardFrames(last - 1) >= s.lengthFrames_) --last;
  s.lastPass_ = last;

  cores = std::max(1, cores);
  s.poolThreads_ = std::max(0, cores - 2);
  s.decodesOnDetector_ = cores == 1;
  const std::uint64_t stepFrames = s.heardFrames(1) + 1;
  // Decoding on the detector's thread needs no lead: the frames of about one job, which then
  // stay in the processor's cache between their decoding and their spectra.
  const std::uint64_t leastFrames = std::bit_ceil(4 * stepFrames + 4 * audio::kSpectrumFrames);
  const std::uint64_t monoFrames = s.decodesOnDetector_ ? leastFrames : std::max(kMinMonoFrames, leastFrames);
  s.mono_.assign(monoFrames, 0.0f);
  s.monoMask_ = monoFrames - 1;
  // One job's windows fit in half the mono frames, so the detector's job can always be decoded.
  s.passesPerJob_ = kMaxPassesPerJob;
  while (s.passesPerJob_ > 1 &&
         s.passesPerJob_ * stepFrames + 2 * audio::kSpectrumFrames > monoFrames / 2) {
    s.passesPerJob_ /= 2;
  }
  // The detector's own job alone where it computes them all as it needs them.
  s.jobSlots_ = s.decodesOnDetector_ ? 1 : static_cast<std::uint64_t>(std::max(kJobSlots, s.poolThreads_ + 1));
  s.spectra_.resize(s.jobSlots_ * s.passesPerJob_ * beat::kSpectrumValues);
  s.positionFrames_.resize(s.jobSlots_ * s.passesPerJob_);
  s.jobReady_.assign(s.jobSlots_, 0);

  s.limit_ = s.mono_.size();
  if (!s.decodesOnDetector_) s.decoderThread_ = std::thread([&s] { s.decodeLoop(); });
  for (int j = 0; j < s.poolThreads_; ++j) s.spectrumThreads_.emplace_back([&s] { s.spectrumLoop(); });
  s.pass_ = 0;
  s.enterPass();
  *out = std::move(source);
  return audio::kOk;
}

SpectraAhead::~SpectraAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  ready_.notify_all();
  if (decoderThread_.joinable()) decoderThread_.join();
  for (std::thread& thread : spectrumThreads_) thread.join();
}

std::uint64_t SpectraAhead::heardFrames(std::uint64_t pass) const {
  // As the silent device counts on the manual clock.
  return audio::framesAfterNs(pass * static_cast<std::uint64_t>(passPeriodNs_), rateHz_);
}

std::uint64_t SpectraAhead::windowEnd(std::uint64_t pass) const {
  return std::min(heardFrames(pass), lengthFrames_) + static_cast<std::uint64_t>(kHalfWindow);
}

std::uint64_t SpectraAhead::keptFrom(std::uint64_t job) const {
  const std::uint64_t position = std::min(heardFrames(job * passesPerJob_), lengthFrames_);
  return position > static_cast<std::uint64_t>(kHalfWindow) ? position - kHalfWindow : 0;
}

bool SpectraAhead::admits(std::uint64_t job) const {
  const std::uint64_t first = job * passesPerJob_;
  if (first > lastPass_ || job >= heldJob_ + jobSlots_) return false;
  const std::uint64_t last = std::min(first + passesPerJob_ - 1, lastPass_);
  return windowEnd(last) <= keptFrom(heldJob_) + mono_.size();
}

bool SpectraAhead::jobAvailable() const {
  const std::uint64_t first = nextJob_ * passesPerJob_;
  if (!admits(nextJob_)) return false;
  const std::uint64_t last = std::min(first + passesPerJob_ - 1, lastPass_);
  return decodeDone_ || written_ >= std::min(windowEnd(last), lengthFrames_);
}

void SpectraAhead::offerJob() {
  // One thread per job that has become available: the woken one passes the offer on. Without
  // a pool the detector takes it.
  if (!jobAvailable()) return;
  if (idleThreads_ > 0) {
    work_.notify_one();
  } else if (poolThreads_ == 0 && detectorWaits_) {
    ready_.notify_one();
  }
}

void SpectraAhead::publishDecoded() {
  written_ = published_ = decoded_;
  offerJob();
  limit_ = keptFrom(heldJob_) + mono_.size();
}

SpectraAhead::DecodeStep SpectraAhead::decodeSome() {
  if (chunkOffset_ == chunkFrames_) {
    if (!decoder_->next(&chunk_, &chunkFrames_)) {
      chunkOffset_ = chunkFrames_ = 0;  // asked again, it ends again
      std::lock_guard<std::mutex> lock(mutex_);
      publishDecoded();
      decodeDone_ = true;
      work_.notify_all();
      if (detectorWaits_) ready_.notify_one();
      return DecodeStep::kEnded;
    }
    chunkOffset_ = 0;
  }
  while (chunkOffset_ < chunkFrames_) {
    if (decoded_ >= limit_) {
      // Frames the pool may still read stay: from the detector's job's first window on.
      std::lock_guard<std::mutex> lock(mutex_);
      publishDecoded();
      if (decoded_ >= limit_) return DecodeStep::kFull;
    }
    const std::uint64_t count = std::min(limit_ - decoded_, chunkFrames_ - chunkOffset_);
    const std::uint64_t slot = decoded_ & monoMask_;
    const std::uint64_t firstRun = std::min(count, mono_.size() - slot);
    std::copy_n(chunk_.data() + chunkOffset_, firstRun, mono_.data() + slot);
    std::copy_n(chunk_.data() + chunkOffset_ + firstRun, count - firstRun, mono_.data());
    chunkOffset_ += count;
    decoded_ += count;
  }
  // In steps, so the pool is woken a few times per job rather than for every packet.
  if (decoded_ - published_ >= kPublishFrames) {
    std::lock_guard<std::mutex> lock(mutex_);
    publishDecoded();
  }
  return DecodeStep::kMore;
}

void SpectraAhead::decodeLoop() {
  for (;;) {
    const DecodeStep step = decodeSome();
    if (step == DecodeStep::kEnded) return;
    if (step == DecodeStep::kFull) {
      std::unique_lock<std::mutex> lock(mutex_);
      decoderWaits_ = true;
      room_.wait(lock, [&] { return stop_ || decoded_ < keptFrom(heldJob_) + mono_.size(); });
      decoderWaits_ = false;
      if (stop_) return;
      limit_ = keptFrom(heldJob_) + mono_.size();
    }
  }
}

void SpectraAhead::spectrumLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idleThreads_;
    work_.wait(lock, [&] { return stop_ || jobAvailable(); });
    --idleThreads_;
    if (stop_) return;
    const std::uint64_t job = nextJob_++;
    const std::uint64_t available = written_;
    const bool done = decodeDone_;
    offerJob();
    lock.unlock();
    computeJob(job, available, done);
    lock.lock();
    jobReady_[job % jobSlots_] = 1;
    if (detectorWaits_) ready_.notify_one();
  }
}

void SpectraAhead::computeJob(std::uint64_t job, std::uint64_t available, bool done) {
  const std::uint64_t first = job * passesPerJob_;
  const std::uint64_t last = std::min(first + passesPerJob_ - 1, lastPass_);
  const std::uint64_t slotBase = (job % jobSlots_) * passesPerJob_;
  for (std::uint64_t pass = first; pass <= last; ++pass) {
    // The stream's own position rule.
    const std::uint64_t position = audio::positionFrames(heardFrames(pass), lengthFrames_, done, available);
    const std::uint64_t slot = slotBase + (pass - first);
    positionFrames_[slot] = position;
    if (spectrumStride_ > 1 && (pass == 0 || (pass - 1) % spectrumStride_ != 0)) continue;
    // The window the engine reads: 4096 frames centred on the position, 0 outside the decoded.
    float* input = audio::spectrumInput();
    const std::int64_t firstFrame = static_cast<std::int64_t>(position) - kHalfWindow;
    audio::copyRingWindow(firstFrame, audio::kSpectrumFrames, 1, input, 0,
                          static_cast<std::int64_t>(available), monoMask_,
                          [&](std::uint64_t firstSlot, std::uint64_t runFrames, float* dst) {
                            std::copy_n(&mono_[firstSlot], runFrames, dst);
                          });
    audio::computeSpectrumOfInput(&spectra_[slot * beat::kSpectrumValues], precision_);
  }
}

void SpectraAhead::enterPass() {
  const std::uint64_t job = pass_ / passesPerJob_;
  if (!holding_ || job != heldJob_) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
      jobReady_[heldJob_ % jobSlots_] = 0;
      heldJob_ = job;
      offerJob();
      if (decoderWaits_) room_.notify_one();
    }
    while (jobReady_[job % jobSlots_] == 0) {
      if (poolThreads_ == 0 && jobAvailable()) {
        // No pool: this thread computes its job itself (nextJob_ is this job).
        const std::uint64_t taken = nextJob_++;
        const std::uint64_t available = written_;
        const bool done = decodeDone_;
        lock.unlock();
        computeJob(taken, available, done);
        lock.lock();
        jobReady_[taken % jobSlots_] = 1;
        continue;
      }
      if (decodesOnDetector_ && !decodeDone_) {
        lock.unlock();
        const DecodeStep step = decodeSome();
        lock.lock();
        // Full, the job's frames are all there (they fit whatever the period): it is taken next.
        if (step != DecodeStep::kFull || jobAvailable()) continue;
      }
      detectorWaits_ = true;
      ready_.wait(lock);
      detectorWaits_ = false;
    }
    holding_ = true;
  }
  const std::uint64_t slot = (job % jobSlots_) * passesPerJob_ + pass_ % passesPerJob_;
  currentSpectrum_ = &spectra_[slot * beat::kSpectrumValues];
  currentPosition_ = positionFrames_[slot];
}

void SpectraAhead::advance() {
  // Past the end pass nothing is computed: the position stays at the length there.
  if (pass_ >= lastPass_) return;
  ++pass_;
  enterPass();
}

SpectraAhead::DecodingDamage SpectraAhead::decodingDamage() {
  if (decodesOnDetector_) {
    while (!decodeDone_ && decodeSome() == DecodeStep::kMore) {
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  detectorWaits_ = true;
  ready_.wait(lock, [&] { return decodeDone_; });
  detectorWaits_ = false;
  // The decoder is done with decoder_ once it has said so, under the lock.
  return {decoder_->damagedPackets(), decoder_->decodedFrames(), decoder_->declaredFrames()};
}

bool SpectraAhead::readSpectrum(beat::SpectrumFrame* frame) {
  std::memcpy(frame->magnitudes.data(), currentSpectrum_, sizeof(float) * beat::kSpectrumValues);
  frame->positionFrames = currentPosition_;
  return true;
}

}  // namespace analysis
