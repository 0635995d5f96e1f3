// The tracks `ringbeat FILE... FOLDER` plays, and the player over them on the silent engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "player/playback_control.h"
#include "player/track_list.h"
#include "tests/support/manual_engine_fixture.h"

namespace {

TEST(TrackList, NaturalOrder) {
  // Each pair in order, first before second.
  const std::pair<const char*, const char*> cases[] = {
      {"2 song.flac", "10 song.flac"},  // numbers by their value
      {"track2.ogg", "track10.ogg"},
      {"a.wav", "B.wav"},               // letters without regard to case
      {"B.wav", "c.wav"},
      {"disc1/2.wav", "disc1/10.wav"},
      {"007.wav", "8.wav"},             // leading zeros do not count
      {"1.wav", "1.wav.bak"},           // a prefix first
      {"A.wav", "a.wav"},               // ties broken by the bytes
  };
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(std::string(first) + " < " + second);
    EXPECT_TRUE(player::naturalLess(first, second));
    EXPECT_FALSE(player::naturalLess(second, first));
  }
  EXPECT_FALSE(player::naturalLess("same.wav", "same.wav"));
}

TEST(TrackList, FoldersGiveTheirAudioFilesInOrder) {
  const std::map<std::string, std::vector<std::filesystem::path>> folders = {
      {"album", {"10 b.flac", "notes.txt", "list.m3u", "2 a.MP3", "cover.jpg", "1 c.opus", "x.cue"}},
      {"empty", {"readme"}},
  };
  const player::IsFolder isFolder = [&](const std::filesystem::path& p) { return folders.count(p.string()) > 0 || p == "locked"; };
  const player::FolderLister lister = [&](const std::filesystem::path& p, std::vector<std::filesystem::path>* names,
                                  std::string* reason) {
    if (p == "locked") {
      *reason = "Permission denied";
      return false;
    }
    *names = folders.at(p.string());
    return true;
  };
  const player::TrackList list = player::listTracks({"first.wav", "album", "empty", "locked", "last.pls"}, isFolder, lister);
  const std::vector<std::filesystem::path> want = {"first.wav", "album/1 c.opus", "album/2 a.MP3",
                                                   "album/10 b.flac", "last.pls"};
  EXPECT_EQ(list.files, want) << "a file named is tried as it is, whatever it is";
  const std::vector<std::string> problems = {"empty: no audio file in this folder",
                                             "locked: Permission denied"};
  EXPECT_EQ(list.problems, problems);
}

// The player over files on the silent engine: a file that does not open is skipped with its
// line and reason, the end of a track starts the next, n and p move, and the last one's end
// ends the run.
class PlayerTest : public test_support::ManualEngineTest {
 protected:
  std::string lines(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(PlayerTest, PlaysInOrderAndSkipsWhatDoesNotOpen) {
  const auto signal = test_support::makeSignal(4410, 1, [](std::uint64_t, int) { return 0.25f; });
  test_support::writeWavFloat(dir_ / "a.wav", 44100, 1, signal);
  test_support::writeWavFloat(dir_ / "c.wav", 44100, 1, signal);
  test_support::writeBytes(dir_ / "b.wav", "RIFF no audio");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int trackStarts = 0;
  player::PlaybackControl::Hooks hooks;
  hooks.trackStarted = [&](audio::Handle) { ++trackStarts; };
  player::PlaybackControl player(engine, {dir_ / "a.wav", dir_ / "b.wav", dir_ / "c.wav"}, hooks, out, err, "ringbeat");
  ASSERT_EQ(player.start(), audio::kOk);
  EXPECT_EQ(player.state().trackIndex, 0);
  EXPECT_TRUE(player.state().canGoNext);
  EXPECT_TRUE(player.advanceAtEnd()) << "not at its end yet: stays";
  EXPECT_EQ(player.state().trackIndex, 0);

  engine.advanceClock(std::chrono::milliseconds(200));  // past a.wav's 100 ms
  EXPECT_TRUE(player.advanceAtEnd());
  EXPECT_EQ(player.state().trackIndex, 2) << "b.wav skipped";
  EXPECT_EQ(lines(out), "0\n6\n0\n");
  EXPECT_NE(lines(err).find("b.wav: the file is not decodable audio"), std::string::npos) << lines(err);
  EXPECT_EQ(trackStarts, 2);

  player.previous();
  EXPECT_EQ(player.state().trackIndex, 0) << "back over the one that does not open";
  player.next();
  EXPECT_EQ(player.state().trackIndex, 2);
  EXPECT_FALSE(player.state().canGoNext);
  player.next();  // none after the last: nothing
  EXPECT_EQ(player.state().trackIndex, 2);

  engine.advanceClock(std::chrono::milliseconds(200));
  EXPECT_FALSE(player.advanceAtEnd()) << "the last one's end ends the run";
  std::fclose(out);
  std::fclose(err);
}

// What follows a track's end with each loop, and shuffle keeping the track that plays.
TEST_F(PlayerTest, LoopAndShuffleDecideWhatFollows) {
  const auto signal = test_support::makeSignal(4410, 1, [](std::uint64_t, int) { return 0.25f; });
  std::vector<std::filesystem::path> files;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}) {
    test_support::writeWavFloat(dir_ / name, 44100, 1, signal);
    files.push_back(dir_ / name);
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  player::PlaybackControl player(engine, files, {}, out, err, "ringbeat");
  ASSERT_EQ(player.start(), audio::kOk);
  const auto endOfTrack = [&] {
    engine.advanceClock(std::chrono::milliseconds(200));  // past each file's 100 ms
    return player.advanceAtEnd();
  };

  player.setLoop(player::PlaybackControl::Loop::kTrack);
  EXPECT_TRUE(endOfTrack());
  EXPECT_EQ(player.state().file, files[0]) << "the same track again";
  player.cycleLoop();
  EXPECT_EQ(player.state().loop, player::PlaybackControl::Loop::kPlaylist);
  player.seekTo(0);
  for (int i = 0; i < 5; ++i) player.next();
  EXPECT_EQ(player.state().file, files[5]);
  EXPECT_TRUE(player.state().canGoNext) << "the first follows the last";
  EXPECT_TRUE(endOfTrack());
  EXPECT_EQ(player.state().file, files[0]);
  player.cycleLoop();
  EXPECT_EQ(player.state().loop, player::PlaybackControl::Loop::kNone);

  player.next();  // b.wav
  player.setShuffle(true);
  EXPECT_TRUE(player.state().shuffle);
  EXPECT_EQ(player.state().file, files[1]) << "the track that plays goes on";
  std::vector<std::filesystem::path> heard = {player.state().file};
  while (endOfTrack()) heard.push_back(player.state().file);
  std::vector<std::filesystem::path> sorted = heard;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, files) << "each track once, then the end";
  player.setShuffle(false);
  EXPECT_EQ(player.state().file, heard.back());
  EXPECT_EQ(player.state().trackIndex, static_cast<int>(std::find(files.begin(), files.end(), heard.back()) - files.begin()))
      << "in the given order again, from the track that played";
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
