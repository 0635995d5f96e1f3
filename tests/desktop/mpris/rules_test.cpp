// The MPRIS rules without a bus: which call asks what of the player, which state change is
// announced, what Metadata says, and the cover art's private file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/mpris/commands.h"
#include "desktop/mpris/cover_art_folder.h"
#include "desktop/mpris/properties.h"

namespace mpris {
namespace {

using Kind = Command::Kind;
constexpr std::int64_t kSecondUs = 1'000'000;

PlayerState playing() {
  PlayerState state;
  state.status = PlaybackStatus::kPlaying;
  state.canPlay = state.canPause = state.canSeek = state.canGoNext = true;
  state.positionUs = 10 * kSecondUs;
  state.sampledAtUs = 100 * kSecondUs;
  Track track;
  track.id = 7;
  track.lengthUs = 60 * kSecondUs;
  state.track = track;
  return state;
}

struct CallCase {
  const char* name;
  const char* method;
  const char* parameters;  // GVariant text, nullptr for none
  void (*adjust)(PlayerState&);
  std::optional<Kind> kind;
  std::int64_t positionUs;
};

TEST(MprisCommands, CallsAskWhatTheRulesSay) {
  const std::int64_t nowUs = 102 * kSecondUs;  // 2 s after the sample: position 12 s
  const CallCase cases[] = {
      {"play-pause while playing", "PlayPause", nullptr, nullptr, Kind::kPlayPause, 0},
      {"play-pause while paused needs CanPlay", "PlayPause", nullptr,
       [](PlayerState& s) { s.status = PlaybackStatus::kPaused; s.canPlay = false; }, std::nullopt, 0},
      {"play-pause while playing needs CanPause", "PlayPause", nullptr,
       [](PlayerState& s) { s.canPause = false; }, std::nullopt, 0},
      {"pause", "Pause", nullptr, nullptr, Kind::kPause, 0},
      {"play without CanPlay", "Play", nullptr, [](PlayerState& s) { s.canPlay = false; }, std::nullopt, 0},
      {"stop is always allowed", "Stop", nullptr,
       [](PlayerState& s) { s.canPlay = s.canPause = false; }, Kind::kStop, 0},
      {"next", "Next", nullptr, nullptr, Kind::kNext, 0},
      {"previous without CanGoPrevious", "Previous", nullptr, nullptr, std::nullopt, 0},
      {"nothing without CanControl", "Play", nullptr, [](PlayerState& s) { s.canControl = false; }, std::nullopt, 0},
      {"quit without CanControl", "Quit", nullptr, [](PlayerState& s) { s.canControl = false; }, Kind::kQuit, 0},
      {"raise", "Raise", nullptr, nullptr, Kind::kRaise, 0},
      {"seek counts from the position now", "Seek", "(int64 5000000,)", nullptr, Kind::kSeekTo, 17 * kSecondUs},
      {"seek while paused counts from the held position", "Seek", "(int64 5000000,)",
       [](PlayerState& s) { s.status = PlaybackStatus::kPaused; }, Kind::kSeekTo, 15 * kSecondUs},
      {"seek before the start is 0", "Seek", "(int64 -60000000,)", nullptr, Kind::kSeekTo, 0},
      {"seek past the end is next", "Seek", "(int64 50000000,)", nullptr, Kind::kNext, 0},
      {"seek past the end of the last track stops", "Seek", "(int64 50000000,)",
       [](PlayerState& s) { s.canGoNext = false; }, Kind::kStop, 0},
      {"seek without CanSeek", "Seek", "(int64 1000000,)", [](PlayerState& s) { s.canSeek = false; }, std::nullopt, 0},
      {"set position", "SetPosition", "(objectpath '/org/ringbeat/track/7', int64 30000000)", nullptr,
       Kind::kSeekTo, 30 * kSecondUs},
      {"set position at the very end", "SetPosition", "(objectpath '/org/ringbeat/track/7', int64 60000000)",
       nullptr, Kind::kSeekTo, 60 * kSecondUs},
      {"set position of another track", "SetPosition", "(objectpath '/org/ringbeat/track/6', int64 30000000)",
       nullptr, std::nullopt, 0},
      {"set position past the end", "SetPosition", "(objectpath '/org/ringbeat/track/7', int64 60000001)",
       nullptr, std::nullopt, 0},
      {"set position before the start", "SetPosition", "(objectpath '/org/ringbeat/track/7', int64 -1)",
       nullptr, std::nullopt, 0},
      {"set position without a track", "SetPosition",
       "(objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack', int64 0)",
       [](PlayerState& s) { s.track.reset(); }, std::nullopt, 0},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerState state = playing();
    if (c.adjust) c.adjust(state);
    GVariant* parameters =
        c.parameters ? g_variant_ref_sink(g_variant_parse(nullptr, c.parameters, nullptr, nullptr, nullptr))
                     : nullptr;
    if (c.parameters) {
      ASSERT_NE(parameters, nullptr);
    }
    const std::optional<Command> command = commandForCall(c.method, parameters, state, nowUs);
    if (parameters) g_variant_unref(parameters);
    ASSERT_EQ(command.has_value(), c.kind.has_value());
    if (!command) continue;
    EXPECT_EQ(command->kind, *c.kind);
    if (command->kind == Kind::kSeekTo) {
      EXPECT_EQ(command->positionUs, c.positionUs);
    }
  }
}

TEST(MprisCommands, VolumeIsClampedAndNeedsControl) {
  const PlayerState state = playing();
  EXPECT_EQ(commandForVolume(0.25, state)->volume, 0.25);
  EXPECT_EQ(commandForVolume(-1, state)->volume, 0.0);
  EXPECT_EQ(commandForVolume(3, state)->volume, 3.0) << "the player's own top decides";
  EXPECT_EQ(commandForVolume(std::nan(""), state)->volume, 0.0);
  PlayerState readOnly = state;
  readOnly.canControl = false;
  EXPECT_FALSE(commandForVolume(0.5, readOnly).has_value());
}

TEST(MprisProperties, PositionCountsOnWhilePlayingOnly) {
  PlayerState state = playing();
  EXPECT_EQ(positionAt(state, 101 * kSecondUs), 11 * kSecondUs);
  EXPECT_EQ(positionAt(state, 500 * kSecondUs), 60 * kSecondUs);  // held at the length
  EXPECT_EQ(positionAt(state, 99 * kSecondUs), 10 * kSecondUs);   // a clock read before the sample
  state.status = PlaybackStatus::kPaused;
  EXPECT_EQ(positionAt(state, 101 * kSecondUs), 10 * kSecondUs);
}

TEST(MprisProperties, ChangesNameWhatChanged) {
  using Names = std::vector<std::string>;
  const PlayerState before = playing();
  PlayerState after = before;
  after.positionUs += kSecondUs;  // time passing is no change
  after.sampledAtUs += kSecondUs;
  EXPECT_EQ(changedPlayerProperties(before, after), Names{});
  after.status = PlaybackStatus::kPaused;
  after.volume = 0.5;
  EXPECT_EQ(changedPlayerProperties(before, after), (Names{"PlaybackStatus", "Volume"}));
  after = before;
  after.track->title = "A stream's next song";
  EXPECT_EQ(changedPlayerProperties(before, after), Names{"Metadata"});
  after = before;
  after.track->id = 8;
  after.canGoNext = false;
  after.canGoPrevious = true;
  EXPECT_EQ(changedPlayerProperties(before, after), (Names{"Metadata", "CanGoNext", "CanGoPrevious"}));
  after = before;
  after.canControl = false;  // every Can* reads false now
  EXPECT_EQ(changedPlayerProperties(before, after),
            (Names{"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}));
}

TEST(MprisProperties, SeekedOnlyForASeekWithinTheTrack) {
  const PlayerState before = playing();
  PlayerState after = before;
  EXPECT_FALSE(seekedBetween(before, after));
  after.seekCount = 1;
  EXPECT_TRUE(seekedBetween(before, after));
  after.track->id = 8;  // a seek that started a new track announces the track instead
  EXPECT_FALSE(seekedBetween(before, after));
}

std::string printed(GVariant* value) {
  g_variant_ref_sink(value);
  gchar* text = g_variant_print(value, TRUE);
  std::string result(text);
  g_free(text);
  g_variant_unref(value);
  return result;
}

TEST(MprisProperties, MetadataCarriesTheTrack) {
  Track track;
  track.id = 3;
  track.file = "/music/a b \xff.flac";
  track.title = "Title";
  track.artist = "Artist \xfe";
  track.album = "Album";
  track.trackNumber = 7;
  track.lengthUs = 61 * kSecondUs;
  EXPECT_EQ(printed(metadataValue(track, "file:///run/art/cover-3.png")),
            "{'mpris:trackid': <objectpath '/org/ringbeat/track/3'>, 'mpris:length': <int64 61000000>, "
            "'xesam:title': <'Title'>, 'xesam:artist': <['Artist \uFFFD']>, 'xesam:album': <'Album'>, "
            "'xesam:trackNumber': <7>, 'xesam:url': <'file:///music/a%20b%20%FF.flac'>, 'mpris:artUrl': <'file:///run/art/cover-3.png'>}");
  track.artist.clear();
  track.album.clear();
  track.trackNumber = 0;
  EXPECT_EQ(printed(metadataValue(track, "")),
            "{'mpris:trackid': <objectpath '/org/ringbeat/track/3'>, 'mpris:length': <int64 61000000>, "
            "'xesam:title': <'Title'>, 'xesam:url': <'file:///music/a%20b%20%FF.flac'>}");
  EXPECT_EQ(printed(metadataValue(std::nullopt, "")),
            "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}");
}

TEST(MprisCoverArt, PrivateFileReplacedAndRemoved) {
  const std::string runtime = ::testing::TempDir() + "mpris-runtime-XXXXXX";
  std::string dir = runtime;
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::filesystem::path folder;
  {
    CoverArtFolder art;
    const std::string first = art.write(1, CoverArt{{1, 2, 3}, "image/jpeg"});
    folder = art.folder();
    EXPECT_EQ(folder.parent_path(), dir);
    const std::filesystem::path firstFile = folder / "cover-1.jpg";
    EXPECT_EQ(first, "file://" + firstFile.string());
    struct stat info {};
    ASSERT_EQ(::stat(firstFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream in(firstFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\1\2\3"));

    EXPECT_EQ(art.write(2, CoverArt{{4}, "image/png"}), "file://" + (folder / "cover-2.png").string());
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    EXPECT_EQ(art.write(3, CoverArt{{}, "image/png"}), "");  // nothing to show: no file
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    art.write(4, CoverArt{{5}, "image/png"});
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove(dir);
}

}  // namespace
}  // namespace mpris
