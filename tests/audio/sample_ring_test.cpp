// The sample ring under a writer that laps readers on purpose: a reader either gets a frame's
// true value or 0, never a torn or stale one.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
