// The decoder's own cap on one decoded frame, checked where FFmpeg asks for the frame's buffer:
// a frame beyond it is not decoded and stands in as silence of its length, whatever FFmpeg's
// process-wide cap is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/media_input.h"
#include "tests/support/audio_test_files.h"

namespace test_support {
namespace {

constexpr int kRate = 44100;
constexpr std::uint64_t kFrames = kRate / 2;

TEST(DecodedFrameCap, FitsCountsEveryByte) {
  struct Case {
    std::int64_t samples, channels, bytesPerSample;
    std::size_t maxBytes;
    bool fits;
  };
  const Case cases[] = {
      {1024, 2, 4, 8192, true},       // exactly the cap
      {1024, 2, 4, 8191, false},      // one byte over
      {1 << 20, 32, 8, 256u << 20, true},
      {1 << 20, 32, 8, audio::kMaxDecodedFrameBytes, false},
      {0, 2, 4, 8192, false},         // no samples: no frame
      {1024, 0, 4, 8192, false},
      {1024, 2, -1, 8192, false},     // an unknown sample format
      {std::int64_t{1} << 62, 1 << 20, 8, ~std::size_t{0}, false},  // no wrap-around
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio::decodedFrameFits(c.samples, c.channels, c.bytesPerSample, c.maxBytes), c.fits)
        << c.samples << " x " << c.channels << " x " << c.bytesPerSample << " against " << c.maxBytes;
  }
}

// Decodes the whole file with the stream cap maxFrameBytes; returns the frames and the largest
// magnitude among them.
void decodeAll(const std::filesystem::path& path, std::size_t maxFrameBytes,
               std::uint64_t* frames, float* peak) {
  std::shared_ptr<audio::AudioFile> file;
  ASSERT_EQ(audio::AudioFile::open(path, &file), audio::kOk);
  std::unique_ptr<audio::MediaInput> input;
  ASSERT_EQ(audio::MediaInput::open(file, &input), audio::kOk);
  std::unique_ptr<audio::AudioDecoder> decoder;
  ASSERT_EQ(audio::AudioDecoder::open(std::move(input), &decoder, maxFrameBytes), audio::kOk);
  *frames = 0;
  *peak = 0.0f;
  std::vector<float> samples;
  std::uint64_t count = 0;
  while (decoder->next(&samples, &count) == audio::AudioDecoder::Result::kFrames) {
    *frames += count;
    for (const float x : samples) *peak = std::max(*peak, std::abs(x));
  }
}

TEST(DecodedFrameCap, AFrameOverTheStreamsCapIsSilenceOfItsLength) {
  TempDir dir;
  const auto path = dir / "tone.wav";
  writeWav16(path, kRate, 2, makeSignal(kFrames, 2, [](std::uint64_t f, int) {
               return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / kRate));
             }));
  std::uint64_t frames = 0;
  float peak = 0.0f;
  decodeAll(path, audio::kMaxDecodedFrameBytes, &frames, &peak);
  EXPECT_EQ(frames, kFrames);
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  // A cap below any packet's frame: nothing decodes, the timeline stays.
  decodeAll(path, 64, &frames, &peak);
  EXPECT_EQ(frames, kFrames);
  EXPECT_EQ(peak, 0.0f);
}

}  // namespace
}  // namespace test_support
