// The sample ring under a writer that laps readers on purpose: a reader either gets a frame's
// true value or 0, never a torn or stale one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/sample_ring.h"

namespace {

// Frame f holds f + 1 in channel 0 and -(f + 1) in channel 1 (exact in float below 2^24).
std::vector<float> framesFrom(std::uint64_t first, std::uint64_t count) {
  std::vector<float> out(count * 2);
  for (std::uint64_t i = 0; i < count; ++i) {
    out[2 * i] = static_cast<float>(first + i + 1);
    out[2 * i + 1] = -static_cast<float>(first + i + 1);
  }
  return out;
}

TEST(SampleRing, ReadsWindowsAroundTheEdges) {
  audio::SampleRing ring(2, 1000);  // rounded up to 1024
  ASSERT_EQ(ring.capacityFrames(), 1024u);
  const auto data = framesFrom(0, 1500);
  ring.append(data.data(), 1500);
  std::vector<float> out(2 * 100);
  // Frames 400..475 were overwritten by 1424..1499; 476..499 are still there.
  EXPECT_EQ(ring.read(400, 100, out.data()), 24u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2 * 76], 477.0f);
  EXPECT_EQ(out[2 * 99 + 1], -500.0f);
  // Before frame 0 and after the last written frame read as 0.
  EXPECT_EQ(ring.read(1450, 100, out.data()), 50u);
  EXPECT_EQ(out[2 * 49], 1500.0f);
  EXPECT_EQ(out[2 * 50], 0.0f);
}

TEST(SampleRing, ReadersNeverSeeTornData) {
  constexpr std::uint64_t kTotalFrames = 4'000'000;
  audio::SampleRing ring(2, 4096);
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> badFrames{0};
  std::atomic<std::uint64_t> goodFrames{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::vector<float> out(2 * 2048);
      while (!done.load()) {
        // Read just behind the writer, where it overwrites the oldest frames.
        const std::uint64_t written = ring.writtenFrames();
        const std::int64_t first = static_cast<std::int64_t>(written) - 4096 - 64;
        ring.read(first, 2048, out.data());
        for (std::uint64_t i = 0; i < 2048; ++i) {
          const float expected = static_cast<float>(first + static_cast<std::int64_t>(i) + 1);
          const float left = out[2 * i];
          const float right = out[2 * i + 1];
          if (left == 0.0f && right == 0.0f) continue;
          if (left == expected && right == -expected) {
            goodFrames.fetch_add(1, std::memory_order_relaxed);
          } else {
            badFrames.fetch_add(1, std::memory_order_relaxed);
          }
        }
      }
    });
  }
  for (std::uint64_t f = 0; f < kTotalFrames; f += 256) {
    const auto chunk = framesFrom(f, 256);
    ring.append(chunk.data(), 256);
  }
  done.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(badFrames.load(), 0u);
  EXPECT_GT(goodFrames.load(), 0u) << "the readers did read through the ring";
}

// Frame f, channel c holds (f + 1) * (c + 1) with a sign per channel, so each channel and
// each mono value differ from their neighbours'.
std::vector<float> distinctFrames(int channels, std::uint64_t count) {
  std::vector<float> out(count * static_cast<std::uint64_t>(channels));
  for (std::uint64_t f = 0; f < count; ++f) {
    for (int c = 0; c < channels; ++c) {
      const float sign = c % 2 == 0 ? 1.0f : -0.25f;
      out[f * static_cast<std::uint64_t>(channels) + static_cast<std::uint64_t>(c)] =
          sign * static_cast<float>((f + 1) * static_cast<std::uint64_t>(c + 1));
    }
  }
  return out;
}

struct MonoWindow {
  const char* name;
  std::int64_t firstFrame;
  std::uint64_t frames;
};

// Windows over a 1024-frame ring that holds frames 476..1499 (slots wrap at frame 1024).
constexpr MonoWindow kMonoWindows[] = {
    {"partly overwritten", 400, 100},
    {"across the slot wrap", 1000, 100},
    {"ends past the written frames", 1450, 100},
    {"starts before frame 0", -50, 100},
    {"all overwritten", 0, 300},
    {"all unwritten", 2000, 10},
    {"the whole ring", 476, 1024},
};

// Both reads against the frames the ring still holds: present frames carry their values (the
// mono read each frame's channels summed from 0 in channel order, over the channel count),
// every other frame reads 0, and the count is that of the present frames.
TEST(SampleRing, BothReadsGiveThePresentFramesAndZeroElsewhere) {
  constexpr std::int64_t kOldest = 476;
  constexpr std::int64_t kWritten = 1500;
  for (const int channels : {1, 2, 3}) {
    audio::SampleRing ring(channels, 1000);
    const auto data = distinctFrames(channels, kWritten);
    ring.append(data.data(), kWritten);
    for (const MonoWindow& window : kMonoWindows) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, " << window.name);
      const auto ch = static_cast<std::uint64_t>(channels);
      std::vector<float> interleaved(window.frames * ch, -1.0f);
      std::vector<float> mono(window.frames, -1.0f);
      const std::uint64_t copied = ring.read(window.firstFrame, window.frames, interleaved.data());
      const std::uint64_t copiedMono = ring.readMono(window.firstFrame, window.frames, mono.data());
      std::uint64_t present = 0;
      for (std::uint64_t i = 0; i < window.frames; ++i) {
        const std::int64_t frame = window.firstFrame + static_cast<std::int64_t>(i);
        const bool held = frame >= kOldest && frame < kWritten;
        present += held ? 1 : 0;
        float sum = 0.0f;
        for (std::uint64_t c = 0; c < ch; ++c) {
          const float expected = held ? data[static_cast<std::uint64_t>(frame) * ch + c] : 0.0f;
          ASSERT_EQ(interleaved[i * ch + c], expected) << "frame " << frame << " channel " << c;
          sum += expected;
        }
        ASSERT_EQ(mono[i], held ? sum / static_cast<float>(channels) : 0.0f) << "frame " << frame;
      }
      EXPECT_EQ(copied, present);
      EXPECT_EQ(copiedMono, present);
    }
  }
}

TEST(SampleRing, MonoReadersNeverSeeTornData) {
  constexpr std::uint64_t kTotalFrames = 4'000'000;
  constexpr std::uint64_t kWindow = 2048;
  audio::SampleRing ring(2, 4096);
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> badFrames{0};
  std::atomic<std::uint64_t> goodFrames{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::vector<float> out(kWindow);
      while (!done.load()) {
        const std::uint64_t written = ring.writtenFrames();
        const std::int64_t first = static_cast<std::int64_t>(written) - 4096 - 64;
        ring.readMono(first, kWindow, out.data());
        for (std::uint64_t i = 0; i < kWindow; ++i) {
          // Channels f + 1 and -(f + 1) / 2 average to (f + 1) / 4, exact in float here.
          const float expected = static_cast<float>(first + static_cast<std::int64_t>(i) + 1) / 4.0f;
          if (out[i] == 0.0f) continue;
          if (out[i] == expected) {
            goodFrames.fetch_add(1, std::memory_order_relaxed);
          } else {
            badFrames.fetch_add(1, std::memory_order_relaxed);
          }
        }
      }
    });
  }
  for (std::uint64_t f = 0; f < kTotalFrames; f += 256) {
    std::vector<float> chunk(2 * 256);
    for (std::uint64_t i = 0; i < 256; ++i) {
      chunk[2 * i] = static_cast<float>(f + i + 1);
      chunk[2 * i + 1] = -static_cast<float>(f + i + 1) / 2.0f;
    }
    ring.append(chunk.data(), 256);
  }
  done.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(badFrames.load(), 0u);
  EXPECT_GT(goodFrames.load(), 0u) << "the readers did read through the ring";
}

}  // namespace
