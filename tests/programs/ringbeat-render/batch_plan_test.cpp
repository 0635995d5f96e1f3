// The batch's pure rules: shards, names, the inputs a folder gives, skip or render.

#include "programs/ringbeat-render/batch_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

TEST(BatchPlan, ShardsAreReadAsKOfN) {
  const struct {
    const char* text;
    bool valid;
    std::uint64_t index, count;
  } cases[] = {{"0/1", true, 0, 1},  {"2/3", true, 2, 3},  {"0/3", true, 0, 3},
               {"3/3", false, 0, 0}, {"1/0", false, 0, 0}, {"-1/3", false, 0, 0},
               {"1", false, 0, 0},   {"/3", false, 0, 0},  {"1/", false, 0, 0},
               {"a/3", false, 0, 0}, {"1/3x", false, 0, 0}, {"0/1000001", false, 0, 0}};
  for (const auto& c : cases) {
    const std::optional<app::Shard> shard = app::parseShard(c.text);
    EXPECT_EQ(shard.has_value(), c.valid) << c.text;
    if (shard && c.valid) {
      EXPECT_EQ(shard->index, c.index) << c.text;
      EXPECT_EQ(shard->count, c.count) << c.text;
    }
  }
}

TEST(BatchPlan, ShardsSplitABatchIntoDisjointSharesThatCoverIt) {
  // Every path in exactly one of three shards, the shares near a third each, and the choice a
  // function of the relative path alone (FNV-1a: fixed, whatever the machine).
  std::vector<fs::path> paths;
  for (int i = 0; i < 3000; ++i) paths.push_back("Album " + std::to_string(i % 40) + "/" + std::to_string(i) + " song.flac");
  int share[3] = {0, 0, 0};
  for (const fs::path& path : paths) {
    int owners = 0;
    for (std::uint64_t k = 0; k < 3; ++k) {
      if (app::inShard(path, {k, 3})) {
        ++owners;
        ++share[k];
      }
    }
    ASSERT_EQ(owners, 1) << path;
  }
  for (const int n : share) EXPECT_NEAR(n, 1000, 100);
  EXPECT_EQ(app::pathHash(""), 14695981039346656037ull);
  EXPECT_EQ(app::pathHash("a"), 0xaf63dc4c8601ec8cull);  // FNV-1a's published value for "a"
}

TEST(BatchPlan, NamesFollowThePattern) {
  const app::BatchInput input{"/music/Some Album/01 Song.flac", "Some Album/01 Song.flac"};
  const struct {
    const char* pattern;
    const char* name;  // "" when refused
  } cases[] = {{"{stem}.mp4", "01 Song.mp4"},
               {"{parent} - {stem}.webm", "Some Album - 01 Song.webm"},
               {"{stem}{stem}.mkv", "01 Song01 Song.mkv"},
               {"clip.mp4", "clip.mp4"},
               {"{parent}/{stem}.mp4", ""},
               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(app::outputNameFor(c.pattern, input), fs::path(c.name)) << c.pattern;
  }
  // Bytes that are no UTF-8 stay as they are.
  const app::BatchInput latin1{"/music/caf\xe9.ogg", "caf\xe9.ogg"};
  EXPECT_EQ(app::outputNameFor(app::kDefaultNamePattern, latin1), fs::path("caf\xe9.mp4"));
}

TEST(BatchPlan, FoldersGiveTheirAudioFilesInOrderAndFilesThemselves) {
  const fs::path root = test_support::tempFile("batch-plan");
  fs::remove_all(root);
  fs::create_directories(root / "B side" / "deeper");
  for (const char* name : {"b.flac", "A.MP3", "cover.jpg", "notes.txt", "B side/c d.opus",
                           "B side/deeper/e\xff.wav", "B side/playlist.m3u"}) {
    std::ofstream(root / name) << "x";
  }
  std::ofstream(root.string() + "-loose.jpg") << "x";
  std::vector<app::BatchInput> inputs;
  std::string error;
  ASSERT_TRUE(app::listInputs({root, fs::path(root.string() + "-loose.jpg"), root / "b.flac"},
                              &inputs, &error))
      << error;
  std::vector<std::string> relative;
  for (const app::BatchInput& input : inputs) relative.push_back(input.relative.string());
  // Sorted by the files' paths' bytes ("...-loose.jpg" before ".../": '-' < '/'); b.flac once
  // though named twice; a FILE whatever its name.
  const std::vector<std::string> expected = {
      "ringbeat-" + std::to_string(getpid()) + "-batch-plan-loose.jpg", "A.MP3",
      "B side/c d.opus", "B side/deeper/e\xff.wav", "b.flac"};
  EXPECT_EQ(relative, expected);
  EXPECT_FALSE(app::listInputs({root / "missing"}, &inputs, &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  fs::remove_all(root);
  fs::remove(root.string() + "-loose.jpg");
}

TEST(BatchPlan, ExistingOutputsAreSkippedUnlessOverwriting) {
  EXPECT_EQ(app::decideTrack(false, false), app::TrackDecision::kRender);
  EXPECT_EQ(app::decideTrack(true, false), app::TrackDecision::kSkipExisting);
  EXPECT_EQ(app::decideTrack(true, true), app::TrackDecision::kRender);
  EXPECT_EQ(app::decideTrack(false, true), app::TrackDecision::kRender);
}

}  // namespace
