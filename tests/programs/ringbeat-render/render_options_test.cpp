// ringbeat-render's command line: the frame sizes by name and number, the line width, and the
// values it refuses.

#include "programs/ringbeat-render/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  render_tool::ParseResult result;
  render_tool::RenderOptions options;
  std::string message;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ringbeat-render");
  args.push_back("in.flac");
  args.push_back("out.mp4");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Parsed parsed{render_tool::ParseResult::kUsageError, {}, {}};
  parsed.result = render_tool::parseRenderOptions(static_cast<int>(argv.size()), argv.data(),
                                          &parsed.options, &parsed.message);
  return parsed;
}

struct SizeCase {
  const char* text;
  int widthPx, heightPx;  // 0: refused
};

class SizeOption : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeOption, NamesAndNumbers) {
  const SizeCase& c = GetParam();
  const Parsed parsed = parse({"--size", c.text});
  if (c.widthPx == 0) {
    EXPECT_EQ(parsed.result, render_tool::ParseResult::kUsageError);
    EXPECT_NE(parsed.message.find("--size"), std::string::npos) << parsed.message;
    return;
  }
  ASSERT_EQ(parsed.result, render_tool::ParseResult::kRender) << parsed.message;
  EXPECT_EQ(parsed.options.widthPx, c.widthPx);
  EXPECT_EQ(parsed.options.heightPx, c.heightPx);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeOption,
    testing::Values(SizeCase{"720p", 1280, 720}, SizeCase{"1080p", 1920, 1080},
                    SizeCase{"1440p", 2560, 1440}, SizeCase{"2160p", 3840, 2160},
                    SizeCase{"vertical", 1080, 1920}, SizeCase{"square", 1080, 1080},
                    SizeCase{"8192x8192", 8192, 8192}, SizeCase{"16x16", 16, 16},
                    SizeCase{"8194x720", 0, 0}, SizeCase{"321x180", 0, 0},
                    SizeCase{"1080P", 0, 0}, SizeCase{"4k", 0, 0}, SizeCase{"x720", 0, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) {
      std::string name = info.param.text;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return "s" + name;
    });

TEST(RenderOptionsTest, LineWidthDefaultsToFourAndTakesOneToSixteen) {
  EXPECT_EQ(parse({}).options.lineWidthPx, 4.0f);
  EXPECT_EQ(parse({"--line-width", "1"}).options.lineWidthPx, 1.0f);
  EXPECT_EQ(parse({"--line-width=2.5"}).options.lineWidthPx, 2.5f);
  EXPECT_EQ(parse({"--line-width", "16"}).options.lineWidthPx, 16.0f);
  for (const char* bad : {"0.5", "17", "-2", "2px", "", "nan", "1e1"}) {
    const Parsed parsed = parse({"--line-width", bad});
    EXPECT_EQ(parsed.result, render_tool::ParseResult::kUsageError) << bad;
  }
}

TEST(RenderOptionsTest, EncoderThreadsDefaultToTheMachinesShareAndTakeOneToSixtyFour) {
  EXPECT_EQ(parse({}).options.encoderThreads, 0);
  EXPECT_EQ(parse({"--encoder-threads", "1"}).options.encoderThreads, 1);
  EXPECT_EQ(parse({"--encoder-threads=64"}).options.encoderThreads, 64);
  for (const char* bad : {"0", "65", "-1", "2x", ""}) {
    const Parsed parsed = parse({"--encoder-threads", bad});
    EXPECT_EQ(parsed.result, render_tool::ParseResult::kUsageError) << bad;
    EXPECT_NE(parsed.message.find("--encoder-threads"), std::string::npos) << parsed.message;
  }
}

}  // namespace

namespace {

TEST(RenderOptionsTest, ClipTimesInSecondsOrClockForm) {
  struct Case {
    const char* text;
    std::int64_t ms;  // -1: refused
  };
  const Case cases[] = {
      {"0", 0},           {"90", 90000},      {"12.5", 12500},    {"1.001", 1001},
      {"1:02", 62000},    {"1:02.25", 62250}, {"1:00:00", 3600000}, {"10:59.999", 659999},
      {"", -1},           {"1.", -1},         {".5", -1},         {"1.0001", -1},
      {"1:2", -1},        {"1:60", -1},       {"1:02:03:04", -1}, {"-1", -1},
      {"+1", -1},         {"1e3", -1},        {"1.5:00", -1},     {"1::00", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::int64_t> got = render_tool::parseClipTime(c.text);
    EXPECT_EQ(got.value_or(-1), c.ms);
  }
}

TEST(RenderOptionsTest, StartAndDurationReadAndRefused) {
  const Parsed clip = parse({"--start", "1:30", "--duration=20"});
  ASSERT_EQ(clip.result, render_tool::ParseResult::kRender) << clip.message;
  EXPECT_EQ(clip.options.startMs, 90000);
  EXPECT_EQ(clip.options.durationMs, 20000);
  const Parsed whole = parse({});
  EXPECT_EQ(whole.options.startMs, 0);
  EXPECT_EQ(whole.options.durationMs, -1);
  const Parsed zero = parse({"--duration", "0"});
  EXPECT_EQ(zero.result, render_tool::ParseResult::kUsageError);
  EXPECT_EQ(zero.message, "--duration takes a time: seconds (12.5), m:ss or h:mm:ss above 0, not '0'");
  const Parsed bad = parse({"--start", "soon"});
  EXPECT_EQ(bad.message, "--start takes a time: seconds (12.5), m:ss or h:mm:ss, not 'soon'");
}

}  // namespace
