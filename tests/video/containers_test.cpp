// Which container a file name picks, and the encoder presets' one list, as the messages show it.

#include "video/containers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "video/encoder_presets.h"

namespace {

using video::Container;

struct NameCase {
  const char* path;
  std::optional<Container> container;
};

TEST(Containers, TheExtensionPicksTheContainerWhateverItsCase) {
  const NameCase cases[] = {
      {"clip.mp4", Container::kMp4},      {"clip.MP4", Container::kMp4},
      {"a/b.c/clip.mkv", Container::kMkv}, {"clip.Mkv", Container::kMkv},
      {"clip.webm", Container::kWebm},     {"clip.WebM", Container::kWebm},
      {"clip.mov", Container::kMov},       {"clip.MOV", Container::kMov},
      {"clip.avi", std::nullopt},          {"clip", std::nullopt},
      {"clip.mp4.part", std::nullopt},     {".mp4", std::nullopt},
      {"clip.mp", std::nullopt},           {"clip.mp44", std::nullopt},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(video::containerFor(c.path), c.container) << c.path;
  }
}

TEST(Containers, EachContainerIsNamedWithItsCodecs) {
  EXPECT_STREQ(video::codecNames(Container::kMp4), "H.264 + AAC");
  EXPECT_STREQ(video::codecNames(Container::kMkv), "H.264 + FLAC");
  EXPECT_STREQ(video::codecNames(Container::kWebm), "VP9 + Opus");
  EXPECT_STREQ(video::codecNames(Container::kMov), "ProRes 4444 + PCM");
  EXPECT_EQ(video::containerChoicesText(),
            ".mp4 (H.264 + AAC), .mkv (H.264 + FLAC), .webm (VP9 + Opus) or .mov (ProRes 4444 + PCM)");
}

TEST(Containers, AlphaWhereTheContainerCarriesItAndOnlyWhenAskedBesideProRes) {
  using video::FrameFormat;
  struct Case {
    Container container;
    bool transparent;
    FrameFormat expected;
  };
  const Case cases[] = {
      {Container::kMp4, false, FrameFormat::kYuv420},  {Container::kMkv, false, FrameFormat::kYuv420},
      {Container::kWebm, false, FrameFormat::kYuv420}, {Container::kWebm, true, FrameFormat::kYuva420},
      {Container::kMov, false, FrameFormat::kYuva444Deep},
      {Container::kMov, true, FrameFormat::kYuva444Deep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(video::frameFormatFor(c.container, c.transparent), c.expected)
        << video::codecNames(c.container) << (c.transparent ? " transparent" : "");
  }
  EXPECT_FALSE(video::specOf(Container::kMp4).carriesAlpha);
  EXPECT_FALSE(video::specOf(Container::kMkv).carriesAlpha);
}

TEST(EncoderPresets, NamesFastestFirstAndTheDefaultAmongThem) {
  EXPECT_EQ(video::presetNamesText(", ", " or "),
            "ultrafast, superfast, veryfast, faster, fast, medium, slow, slower or veryslow");
  ASSERT_NE(video::findPreset(video::kDefaultPreset), nullptr);
  EXPECT_EQ(video::findPreset("Medium"), nullptr);
  EXPECT_EQ(video::findPreset(""), nullptr);
  // VP9's speed falls from the fastest preset to the slowest, real-time mode first.
  int previous = 99;
  bool good = false;
  for (const video::EncoderPreset& preset : video::encoderPresets()) {
    const bool isGood = std::string(preset.vp9Deadline) == "good";
    EXPECT_TRUE(isGood || std::string(preset.vp9Deadline) == "realtime") << preset.name;
    EXPECT_FALSE(good && !isGood) << preset.name << ": real-time after good";
    if (isGood == good) {
      EXPECT_LE(preset.vp9CpuUsed, previous) << preset.name;
    }
    good = isGood;
    previous = preset.vp9CpuUsed;
  }
}

}  // namespace
