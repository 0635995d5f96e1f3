// Which speaker each channel of a file goes to, for the layouts FFmpeg reports, as the sound
// server's adapter hands it on. No server needed.
#include "audio/speaker_map.h"

#include <pulse/channelmap.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <string>
#include <vector>

#include "audio/pulse/channel_map.h"

namespace test_support {
namespace {

// Turns the map into PulseAudio's own text, the position names in channel order joined by commas,
// so one string comparison checks the count, the order and every speaker.
// PA_CHANNEL_MAP_SNPRINT_MAX is the buffer size the library gives for this call.
std::string printed(const pa_channel_map& map) {
  char text[PA_CHANNEL_MAP_SNPRINT_MAX];
  pa_channel_map_snprint(text, sizeof text, &map);
  return text;
}

std::string printed(const audio::SpeakerMap& speakers) {
  return printed(audio::toServerChannelMap(speakers));
}

// A layout as FFmpeg's decoders report it: by name ("5.1", "FL+FR+WL+WR"), in a custom order
// (channels listed), or with no order but a count.
struct LayoutCase {
  const char* name;
  const char* layoutName;         // named layout, or nullptr
  std::vector<AVChannel> custom;  // custom order, used when layoutName is nullptr
  int unspecifiedChannels;        // no order, this many channels, when both are empty
  // Passed to speakerMapFor apart from the layout, so a case can make the two disagree, as
  // "stereo" with 6 channels does.
  int channels;                   // the stream's channel count
  // The expected map as printed() writes it. It is a borrowed pointer, so text built at run time
  // must outlive the case.
  const char* want;
};

// Takes the first source that is set: the name, then the custom list, then the bare count. The
// result may own a heap-allocated map, so the caller has to pass it to av_channel_layout_uninit.
AVChannelLayout makeLayout(const LayoutCase& c) {
  AVChannelLayout layout{};
  if (c.layoutName) {
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(av_channel_layout_from_string(&layout, c.layoutName), 0) << c.layoutName;
  } else if (!c.custom.empty()) {
    layout.order = AV_CHANNEL_ORDER_CUSTOM;
    layout.nb_channels = static_cast<int>(c.custom.size());
    // The map has to come from FFmpeg's allocator, since av_channel_layout_uninit releases it with
    // the matching free. av_calloc also zeroes the fields that the loop leaves alone.
    layout.u.map = static_cast<AVChannelCustom*>(av_calloc(c.custom.size(), sizeof(AVChannelCustom)));
    for (std::size_t i = 0; i < c.custom.size(); ++i) layout.u.map[i].id = c.custom[i];
  } else {
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = c.unspecifiedChannels;
  }
  return layout;
}

// Builds the expected text for consecutive aux channels: auxRun(0, 3) gives "aux0,aux1,aux2".
std::string auxRun(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += (text.empty() ? "aux" : ",aux") + std::to_string(i);
  return text;
}

TEST(SpeakerMap, EveryChannelOnTheSpeakerItsLayoutNames) {
  const std::string aux32 = auxRun(0, 32);
  const std::string aux9 = auxRun(0, 9);
  const LayoutCase cases[] = {
      {"mono is heard on every speaker", "mono", {}, 0, 1, "mono"},
      {"stereo", "stereo", {}, 0, 2, "front-left,front-right"},
      {"5.1 (back)", "5.1", {}, 0, 6,
       "front-left,front-right,front-center,lfe,rear-left,rear-right"},
      {"5.1 (side)", "5.1(side)", {}, 0, 6,
       "front-left,front-right,front-center,lfe,side-left,side-right"},
      {"7.1", "7.1", {}, 0, 8,
       "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right"},
      {"7.1 wide: the centre pair", "7.1(wide)", {}, 0, 8,
       "front-left,front-right,front-center,lfe,rear-left,rear-right,"
       "front-left-of-center,front-right-of-center"},
      {"6.1: back centre", "6.1", {}, 0, 7,
       "front-left,front-right,front-center,lfe,rear-center,side-left,side-right"},
      {"heights", "FL+FR+FC+LFE+SL+SR+TFL+TFR+TBL+TBR", {}, 0, 10,
       "front-left,front-right,front-center,lfe,side-left,side-right,"
       "top-front-left,top-front-right,top-rear-left,top-rear-right"},
      {"top centre and top centres", "FC+TC+TFC+TBC", {}, 0, 4,
       "front-center,top-center,top-front-center,top-rear-center"},
      {"no name on the server: aux, in order", "FL+FR+WL+WR+LFE2", {}, 0, 5,
       "front-left,front-right,aux0,aux1,aux2"},
      {"stereo downmix pair is not front left and right", "downmix", {}, 0, 2, "aux0,aux1"},
      {"custom order kept", nullptr, {AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_LEFT, AV_CHAN_LOW_FREQUENCY},
       0, 3, "front-right,front-left,lfe"},
      {"custom unknown and unused channels", nullptr,
       {AV_CHAN_UNKNOWN, AV_CHAN_FRONT_LEFT, AV_CHAN_UNUSED, AV_CHAN_SURROUND_DIRECT_RIGHT}, 0, 4,
       "aux0,front-left,aux1,aux2"},
      {"no order, 6 channels: FFmpeg's 5.1", nullptr, {}, 6, 6,
       "front-left,front-right,front-center,lfe,rear-left,rear-right"},
      {"no order, 2 channels", nullptr, {}, 2, 2, "front-left,front-right"},
      {"no order, 1 channel", nullptr, {}, 1, 1, "mono"},
      {"no order and no default layout: all aux", nullptr, {}, 9, 9, aux9.c_str()},
      {"as many channels as the server takes", nullptr, {}, 32, 32, aux32.c_str()},
      {"a count other than the layout's: the count's default", "stereo", {}, 0, 6,
       "front-left,front-right,front-center,lfe,rear-left,rear-right"},
  };
  for (const LayoutCase& c : cases) {
    AVChannelLayout layout = makeLayout(c);
    const pa_channel_map map = audio::toServerChannelMap(audio::speakerMapFor(&layout, c.channels));
    EXPECT_EQ(printed(map), c.want) << c.name;
    EXPECT_TRUE(pa_channel_map_valid(&map)) << c.name;
    av_channel_layout_uninit(&layout);
  }
}

// Ambisonic channels carry components of a sound field rather than speaker feeds, so none may land
// on a named speaker, even though 4 channels would also fit an ordinary layout.
TEST(SpeakerMap, AmbisonicChannelsAreAux) {
  AVChannelLayout layout{};
  layout.order = AV_CHANNEL_ORDER_AMBISONIC;
  layout.nb_channels = 4;  // first order
  EXPECT_EQ(printed(audio::speakerMapFor(&layout, 4)), "aux0,aux1,aux2,aux3");
}

// With a null layout only the count decides, with the same results as the cases above that have a
// count but no order: 1 gives mono and 6 gives 5.1 with rear speakers.
TEST(SpeakerMap, NoLayoutIsTheDefaultForTheCount) {
  EXPECT_EQ(printed(audio::speakerMapFor(nullptr, 1)), "mono");
  EXPECT_EQ(printed(audio::speakerMapFor(nullptr, 6)),
            "front-left,front-right,front-center,lfe,rear-left,rear-right");
}

// Two tracks share one server stream only when nothing would have to change at the join.
TEST(SpeakerMap, SameStreamFormatNeedsTheRateAndEverySpeaker) {
  AVChannelLayout quad{};
  av_channel_layout_from_string(&quad, "quad");
  AVChannelLayout fourZero{};
  av_channel_layout_from_string(&fourZero, "4.0");
  const audio::SpeakerMap stereo = audio::speakerMapFor(nullptr, 2);
  struct Case {
    const char* what;
    int otherRate;
    audio::SpeakerMap other;
    bool same;
  };
  const Case cases[] = {
      {"stereo at 44100 both", 44100, stereo, true},
      {"another rate", 48000, stereo, false},
      {"mono", 44100, audio::speakerMapFor(nullptr, 1), false},
      {"four channels", 44100, audio::speakerMapFor(&quad, 4), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio::sameStreamFormat(44100, stereo, c.otherRate, c.other), c.same) << c.what;
  }
  // As many channels, on other speakers (rear pair against front centre and rear centre).
  EXPECT_TRUE(audio::sameStreamFormat(44100, audio::speakerMapFor(&quad, 4), 44100,
                                      audio::speakerMapFor(&quad, 4)));
  EXPECT_FALSE(audio::sameStreamFormat(44100, audio::speakerMapFor(&quad, 4), 44100,
                                       audio::speakerMapFor(&fourZero, 4)));
  av_channel_layout_uninit(&quad);
  av_channel_layout_uninit(&fourZero);
}

}  // namespace
}  // namespace test_support
