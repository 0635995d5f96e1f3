#include "tests/hardening/playback_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hardening {

// The thread uses the mutex, the condition and the flag at once, so thread_ must stay the last
// member declared: members are constructed in that order.
Watchdog::Watchdog(std::string what, std::chrono::seconds limit)
    : thread_([this, what = std::move(what), limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping too, so a scope that closes before this thread
        // first waits is still noticed.
        if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
          std::fprintf(stderr, "HANG: %s took longer than %llds\n", what.c_str(),
                       static_cast<long long>(limit.count()));
          std::abort();
        }
      }) {}

Watchdog::~Watchdog() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // test and its sleep, which would leave join waiting out the limit.
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  thread_.join();
}

PlayReport PlayThroughTest::playThrough(audio::Handle handle, bool exactPosition,
                                        const std::vector<double>& sampleAt) {
  PlayReport report;
  audio::ChannelInfo info;
  EXPECT_TRUE(engine.channelGetInfo(handle, &info)) << engine.errorGetCode();
  EXPECT_GE(info.channels, 1);
  EXPECT_LE(info.channels, audio::kMaxChannels);
  EXPECT_GT(info.rateHz, 0);
  if (info.rateHz <= 0 || info.channels < 1 || info.channels > audio::kMaxChannels) return report;
  report.rateHz = rateHz_ = info.rateHz;
  report.channels = info.channels;
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(info.channels) * 2;

  const std::uint64_t lengthBytes = engine.channelGetLength(handle, audio::kPosByte);
  EXPECT_NE(lengthBytes, audio::kInvalidBytes);
  EXPECT_EQ(lengthBytes % frameBytes, 0u) << "length is not a whole number of frames";
  const std::uint64_t length = report.lengthFrames = lengthBytes / frameBytes;

  // Two hundred evenly spread points, the sampled fractions, the last frame, the end and beyond.
  std::vector<std::uint64_t> checkpoints;
  for (int k = 0; k <= 200; ++k) checkpoints.push_back(length * k / 200);
  for (double fraction : sampleAt) {
    checkpoints.push_back(static_cast<std::uint64_t>(fraction * static_cast<double>(length)));
  }
  if (length > 0) checkpoints.push_back(length - 1);
  checkpoints.push_back(length + static_cast<std::uint64_t>(info.rateHz) / 10);
  std::sort(checkpoints.begin(), checkpoints.end());
  checkpoints.erase(std::unique(checkpoints.begin(), checkpoints.end()), checkpoints.end());

  play(handle);
  report.endFrame = length == 0 ? 0 : ~std::uint64_t{0};
  std::vector<float> spectrum(2048);
  std::vector<float> levels(audio::kMaxChannels);
  std::uint64_t previous = 0;
  for (const std::uint64_t frame : checkpoints) {
    moveTo(frame);
    SCOPED_TRACE("clock at frame " + std::to_string(frame) + " of " + std::to_string(length));
    const std::uint64_t bytes = engine.channelGetPosition(handle, audio::kPosByte);
    EXPECT_NE(bytes, audio::kInvalidBytes) << engine.errorGetCode();
    EXPECT_EQ(bytes % frameBytes, 0u) << "position is not a whole frame";
    const std::uint64_t position = bytes / frameBytes;
    EXPECT_LE(position, length);
    EXPECT_GE(position, previous) << "position went back";
    if (frame >= length) {
      EXPECT_EQ(position, length) << "the end never came";
    } else if (exactPosition) {
      EXPECT_EQ(position, frame);
    }
    if (position == length && frame >= length) report.reachedEnd = true;
    if (position == length && frame < report.endFrame) report.endFrame = frame;
    previous = position;

    EXPECT_EQ(engine.channelGetData(handle, spectrum.data(), audio::kDataFft4096), 8192);
    const bool spectrumSane = std::all_of(spectrum.begin(), spectrum.end(), [](float v) {
      return std::isfinite(v) && v >= 0.0f;
    });
    EXPECT_TRUE(spectrumSane) << "a spectrum value is negative, NaN or infinite";
    EXPECT_TRUE(engine.channelGetLevelEx(handle, levels.data(), 0.05f, audio::kLevelRms));
    for (int c = 0; c < info.channels; ++c) {
      EXPECT_TRUE(std::isfinite(levels[c]) && levels[c] >= 0.0f && levels[c] <= 1.0f)
          << "channel " << c << " level " << levels[c];
    }
    for (double fraction : sampleAt) {
      if (frame == static_cast<std::uint64_t>(fraction * static_cast<double>(length))) {
        PlayReport::Sample sample;
        sample.at = fraction;
        sample.playing = position < length;
        sample.level = levels[0];
        sample.peakBin = static_cast<int>(
            std::max_element(spectrum.begin() + 1, spectrum.end()) - spectrum.begin());
        report.samples.push_back(sample);
      }
    }
    if (::testing::Test::HasFailure()) break;  // one broken point tells enough
  }
  return report;
}

}  // namespace hardening
