// Which player --listen names, and how: event sequences as the bus delivers them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/mpris/now_playing.h"

namespace mpris {
namespace {

PlayerReport status(PlaybackStatus value) {
  PlayerReport report;
  report.hasStatus = true;
  report.status = value;
  return report;
}

PlayerReport song(std::vector<std::string> artists, std::string title) {
  PlayerReport report;
  report.hasMetadata = true;
  report.artists = std::move(artists);
  report.title = std::move(title);
  return report;
}

PlayerReport playing(std::vector<std::string> artists, std::string title) {
  PlayerReport report = song(std::move(artists), std::move(title));
  report.hasStatus = true;
  report.status = PlaybackStatus::kPlaying;
  return report;
}

constexpr auto kPaused = PlaybackStatus::kPaused;

struct Case {
  const char* name;
  std::function<void(NowPlaying&)> events;
  const char* title;
};

TEST(MprisNowPlaying, TitleOfTheActivePlayer) {
  const Case cases[] = {
      {"no player", [](NowPlaying&) {}, ""},
      {"artist and title",
       [](NowPlaying& n) { n.appeared(":1.1"); n.reported(":1.1", playing({"A"}, "T")); }, "A \u2014 T"},
      {"two artists",
       [](NowPlaying& n) { n.appeared(":1.1"); n.reported(":1.1", playing({"A", "B"}, "T")); }, "A, B \u2014 T"},
      {"title only", [](NowPlaying& n) { n.appeared(":1.1"); n.reported(":1.1", playing({}, "T")); }, "T"},
      {"artist only", [](NowPlaying& n) { n.appeared(":1.1"); n.reported(":1.1", playing({"A"}, "")); }, "A"},
      {"the title changes, the status stays",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.reported(":1.1", playing({"A"}, "T"));
         n.reported(":1.1", song({"A"}, "U"));
       },
       "A \u2014 U"},
      {"the playing one wins over one paused later",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.appeared(":1.2");
         n.reported(":1.1", playing({"A"}, "One"));
         n.reported(":1.2", playing({"B"}, "Two"));
         n.reported(":1.2", status(kPaused));
       },
       "A \u2014 One"},
      {"of two playing, the later to start",
       [](NowPlaying& n) {
         n.appeared(":1.2");
         n.appeared(":1.1");
         n.reported(":1.2", playing({"B"}, "Two"));
         n.reported(":1.1", playing({"A"}, "One"));
       },
       "A \u2014 One"},
      {"none playing: the last to stop, not the last to start",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.appeared(":1.2");
         n.reported(":1.2", playing({"B"}, "Two"));
         n.reported(":1.1", playing({"A"}, "One"));
         n.reported(":1.1", status(kPaused));
         n.reported(":1.2", status(kPaused));
       },
       "B \u2014 Two"},
      {"a repeated status is no new change",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.appeared(":1.2");
         n.reported(":1.1", playing({"A"}, "One"));
         n.reported(":1.2", playing({"B"}, "Two"));
         n.reported(":1.2", status(kPaused));
         n.reported(":1.1", status(kPaused));
         n.reported(":1.2", status(kPaused));
       },
       "A \u2014 One"},
      {"none ever played: the first to appear",
       [](NowPlaying& n) {
         n.appeared(":1.2");
         n.appeared(":1.1");
         n.reported(":1.1", song({"A"}, "One"));
         n.reported(":1.2", song({"B"}, "Two"));
       },
       "B \u2014 Two"},
      {"the active player leaves: the other",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.appeared(":1.2");
         n.reported(":1.1", playing({"A"}, "One"));
         n.reported(":1.2", playing({"B"}, "Two"));
         n.vanished(":1.2");
       },
       "A \u2014 One"},
      {"a report after leaving is ignored",
       [](NowPlaying& n) {
         n.appeared(":1.1");
         n.reported(":1.1", playing({"A"}, "One"));
         n.vanished(":1.1");
         n.reported(":1.1", playing({"A"}, "One"));
       },
       ""},
      {"a report before appearing is ignored",
       [](NowPlaying& n) { n.reported(":1.1", playing({"A"}, "One")); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NowPlaying nowPlaying;
    c.events(nowPlaying);
    EXPECT_EQ(nowPlaying.windowTitle(), c.title);
  }
}

}  // namespace
}  // namespace mpris
