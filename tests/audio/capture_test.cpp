// A capture's choice of source, its clock's arithmetic, and its position as the engine's
// reads see it, on a capture the test fills itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/capture_stream.h"
#include "audio/capture_timing.h"
#include "audio/sample_ring.h"
#include "audio/source_choice.h"

namespace {

using audio::kNoIndex;

// Two sinks, each with its monitor, a microphone made the default source's stand-in, and a
// monitor whose sink name differs from its own name's stem (so no ".monitor" guess finds it).
audio::ServerInventory desktop() {
  audio::ServerInventory inv;
  inv.sinks = {{1, "speakers", "Built-in speakers", "speakers.monitor", 20'000},
               {4, "hdmi", "HDMI output", "odd-name-of-hdmi-monitor", 250'000}};
  inv.sources = {{0, "mic", "Microphone", kNoIndex, 48000, 1},
                 {2, "speakers.monitor", "Monitor of speakers", 1, 44100, 2},
                 {5, "odd-name-of-hdmi-monitor", "Monitor of HDMI", 4, 48000, 6},
                 {6, "hdmi.monitor", "A source that only looks like a monitor", kNoIndex, 48000, 2}};
  inv.defaultSink = "hdmi";
  return inv;
}

TEST(SourceChoice, PicksBySinkMonitorOrSourceNeverTheMicrophone) {
  struct Case {
    const char* what;
    std::string requested;
    std::string defaultSink;
    const char* source;  // nullptr: no choice
    const char* monitoredSink;  // nullptr: none
  };
  const Case cases[] = {
      {"default: the default sink's own monitor, not a guessed name", "", "hdmi",
       "odd-name-of-hdmi-monitor", "hdmi"},
      {"default follows the server's default sink", "", "speakers", "speakers.monitor", "speakers"},
      {"no default sink: nothing (never the microphone)", "", "", nullptr, nullptr},
      {"a default sink the server does not list: nothing", "", "gone", nullptr, nullptr},
      {"a sink's name: its monitor", "speakers", "hdmi", "speakers.monitor", "speakers"},
      {"a monitor's name: the monitor, delayed by its sink", "speakers.monitor", "hdmi",
       "speakers.monitor", "speakers"},
      {"a plain source: itself, no sink delay", "mic", "hdmi", "mic", nullptr},
      {"a source named like a monitor is a plain source", "hdmi.monitor", "hdmi", "hdmi.monitor",
       nullptr},
      {"a name that matches nothing", "nothing", "hdmi", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio::ServerInventory inv = desktop();
    inv.defaultSink = c.defaultSink;
    const auto choice = audio::chooseSource(inv, c.requested);
    if (!c.source) {
      EXPECT_FALSE(choice.has_value());
      continue;
    }
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->source->name, c.source);
    if (c.monitoredSink) {
      ASSERT_NE(choice->monitoredSink, nullptr);
      EXPECT_EQ(choice->monitoredSink->name, c.monitoredSink);
    } else {
      EXPECT_EQ(choice->monitoredSink, nullptr);
    }
  }
}

TEST(SourceChoice, ListsMonitorsFirstAndMarksTheDefault) {
  const std::vector<audio::SourceInfo> listed = audio::listedSources(desktop());
  std::vector<std::string> names;
  for (const audio::SourceInfo& s : listed) {
    names.push_back(s.name + (s.monitor ? " monitor" : "") + (s.defaultMonitor ? " default" : ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"speakers.monitor monitor",
                                             "odd-name-of-hdmi-monitor monitor default", "mic",
                                             "hdmi.monitor"}));
  EXPECT_EQ(listed[1].description, "Monitor of HDMI");
}

TEST(CaptureTiming, ReportedLatencyBecomesTheHeardDelay) {
  struct Case {
    std::uint64_t latencyUs;
    int rateHz;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {0, 48000, 0},
      {20'000, 48000, 960},
      {250'000, 44100, 11025},           // a Bluetooth headset
      {10, 44100, 0},                    // 0.441 frames rounds down
      {12, 44100, 1},                    // 0.529 rounds up
      {2'000'000, 48000, 96000},         // the most that is honoured
      {5'000'000, 48000, 96000},         // more is taken at the most
      {std::numeric_limits<std::uint64_t>::max(), 192000, 384000},  // no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latencyUs << " us at " << c.rateHz);
    EXPECT_EQ(audio::heardDelayFrames(c.latencyUs, c.rateHz), c.frames);
  }
}

TEST(CaptureTiming, SilenceStandsForTimeWithoutData) {
  constexpr std::int64_t kMs = 1'000'000;
  struct Case {
    std::int64_t quietNs;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {10 * kMs, 0},    // a fragment's wait is no silence
      {199 * kMs, 0},
      {200 * kMs, 9600},  // from then on, the whole quiet time
      {1000 * kMs, 48000},
      {-5 * kMs, 0},    // a clock read before the last data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quietNs);
    EXPECT_EQ(audio::silenceFramesOwed(1'000'000 * kMs + c.quietNs, 1'000'000 * kMs, 48000),
              c.frames);
  }
}

// A capture the test fills: its ring, and the delay it reports.
class FakeCapture final : public audio::Capture {
 public:
  FakeCapture(int rateHz, int channels) : rateHz_(rateHz), ring_(channels, 1 << 16) {}
  int rateHz() const override { return rateHz_; }
  int channels() const override { return ring_.channels(); }
  const audio::SampleRing& ring() const override { return ring_; }
  std::uint64_t heardDelayFrames() const override { return delay.load(); }
  void stop() override { stopped = true; }

  // Frame f holds (f + 1) / 65536 in every channel.
  void capture(std::uint64_t frames) {
    std::vector<float> data(frames * static_cast<std::uint64_t>(channels()));
    const std::uint64_t first = ring_.writtenFrames();
    for (std::uint64_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<float>(first + i / static_cast<std::uint64_t>(channels()) + 1) / 65536.0f;
    }
    ring_.append(data.data(), frames);
  }

  std::atomic<std::uint64_t> delay{0};
  bool stopped = false;

 private:
  int rateHz_;
  audio::SampleRing ring_;
};

TEST(CaptureStream, PositionIsCapturedLessTheDelayAndNeverGoesBack) {
  auto owned = std::make_unique<FakeCapture>(48000, 2);
  FakeCapture& fake = *owned;
  audio::CaptureStream stream(std::move(owned));
  EXPECT_EQ(stream.rateHz(), 48000);
  EXPECT_EQ(stream.channels(), 2);

  struct Step {
    const char* what;
    std::uint64_t capture;  // frames captured in this step
    std::uint64_t delay;    // the delay reported from this step on
    std::uint64_t position;
  };
  const Step steps[] = {
      {"nothing yet", 0, 960, 0},
      {"fewer frames than the delay", 500, 960, 0},
      {"past the delay", 1500, 960, 1040},
      {"the latency drops: the position jumps ahead", 0, 0, 2000},
      {"the latency grows: held, not back", 0, 1500, 2000},
      {"held until the frames catch up", 1000, 1500, 2000},
      {"then on again", 1000, 1500, 2500},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    fake.capture(s.capture);
    fake.delay = s.delay;
    EXPECT_EQ(stream.positionFrames(), s.position);
  }

  // The spectrum's window ends at the position: it holds the latest heard frames, none after.
  EXPECT_EQ(stream.spectrumFirstFrame(2500, 4096), 2500 - 4096);
  std::vector<float> mono(4);
  stream.readMonoFrames(2496, 4, mono.data());
  EXPECT_EQ(mono[3], 2500.0f / 65536.0f);

  // No byte position reaches the length: the analysis never sees an end.
  const std::uint64_t lengthBytes = stream.lengthFrames() * 2 * 2;
  EXPECT_GE(lengthBytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 4);
  EXPECT_LE(lengthBytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));

  stream.shutdown();
  EXPECT_TRUE(fake.stopped);
  EXPECT_FALSE(stream.enter());
}

}  // namespace
