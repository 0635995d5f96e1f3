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
    const std::optional<render_tool::Shard> shard = render_tool::parseShard(c.text);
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
      if (render_tool::inShard(path, {k, 3})) {
        ++owners;
        ++share[k];
      }
    }
    ASSERT_EQ(owners, 1) << path;
  }
  for (const int n : share) EXPECT_NEAR(n, 1000, 100);
  EXPECT_EQ(render_tool::pathHash(""), 14695981039346656037ull);
  EXPECT_EQ(render_tool::pathHash("a"), 0xaf63dc4c8601ec8cull);  // FNV-1a's published value for "a"
}

TEST(BatchPlan, NamesFollowThePattern) {
  const render_tool::BatchInput input{"/music/Some Album/01 Song.flac", "Some Album/01 Song.flac"};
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
    EXPECT_EQ(render_tool::outputNameFor(c.pattern, input), fs::path(c.name)) << c.pattern;
  }
  // Bytes that are no UTF-8 stay as they are.
  const render_tool::BatchInput latin1{"/music/caf\xe9.ogg", "caf\xe9.ogg"};
  EXPECT_EQ(render_tool::outputNameFor(render_tool::kDefaultNamePattern, latin1), fs::path("caf\xe9.mp4"));
}

TEST(BatchPlan, FoldersGiveTheirAudioFilesInOrderAndFilesThemselves) {
  const fs::path root = test_support::tempFile("batch-plan");
  fs::remove_all(root);
  fs::create_directories(root / "B side" / "deeper");
  for (const char* name : {"b.flac", "A.MP3", "cover.jpg", "notes.txt", "B side/c d.opus", "old.mp4",
                           "B side/deeper/e\xff.wav", "B side/playlist.m3u"}) {
    std::ofstream(root / name) << "x";
  }
  std::ofstream(root.string() + "-loose.jpg") << "x";
  std::vector<render_tool::BatchInput> inputs;
  std::string error;
  ASSERT_TRUE(render_tool::listInputs({root, fs::path(root.string() + "-loose.jpg"), root / "b.flac"},
                              &inputs, &error))
      << error;
  std::vector<std::string> relative;
  for (const render_tool::BatchInput& input : inputs) relative.push_back(input.relative.string());
  // No render output (old.mp4) from the folder. Sorted by the files' paths' bytes ("...-loose.jpg" before ".../": '-' < '/'); b.flac once
  // though named twice; a FILE whatever its name.
  const std::vector<std::string> expected = {
      "ringbeat-" + std::to_string(getpid()) + "-batch-plan-loose.jpg", "A.MP3",
      "B side/c d.opus", "B side/deeper/e\xff.wav", "b.flac"};
  EXPECT_EQ(relative, expected);
  EXPECT_FALSE(render_tool::listInputs({root / "missing"}, &inputs, &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  fs::remove_all(root);
  fs::remove(root.string() + "-loose.jpg");
}

TEST(BatchPlan, ExistingOutputsAreSkippedUnlessOverwriting) {
  EXPECT_EQ(render_tool::decideTrack(false, false), render_tool::TrackDecision::kRender);
  EXPECT_EQ(render_tool::decideTrack(true, false), render_tool::TrackDecision::kSkipExisting);
  EXPECT_EQ(render_tool::decideTrack(true, true), render_tool::TrackDecision::kRender);
  EXPECT_EQ(render_tool::decideTrack(false, true), render_tool::TrackDecision::kRender);
}

}  // namespace

namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(BatchPlan, TracksSideBySideAsTheCpusAndMemoryAllowEachWithItsShareOfThreads) {
  const video::RenderSize p720{1280, 720, 4, false};
  const video::RenderSize p2160{3840, 2160, 4, false};
  const struct {
    const char* name;
    std::size_t tracks;
    int cpus;
    std::uint64_t memory;
    video::RenderSize size;
    int givenEncoder, givenJobs;
    render_tool::BatchPlan plan;
  } cases[] = {
      // An album on 8 CPUs: all at once, one encoder thread each, no waves.
      {"8 tracks, 8 CPUs", 8, 8, 16 * kGiB, p720, 0, 0, {8, 1, 1}},
      {"8 tracks, 15 CPUs: two threads each", 8, 15, 16 * kGiB, p720, 0, 0, {8, 2, 1}},
      {"more tracks than CPUs: one a CPU", 40, 8, 16 * kGiB, p720, 0, 0, {8, 1, 1}},
      {"one track has every CPU", 1, 15, 16 * kGiB, p720, 0, 0, {1, 15, 4}},
      {"two tracks share 15 CPUs", 2, 15, 16 * kGiB, p720, 0, 0, {2, 8, 2}},
      {"no tracks", 0, 8, 16 * kGiB, p720, 0, 0, {1, 8, 2}},
      // 2160p takes about 1.8 GiB a render with three threads, 1.9 with four: 5 GiB hold two.
      {"memory bounds 2160p", 8, 8, 5 * kGiB, p2160, 0, 0, {2, 4, 1}},
      {"memory for none: one at a time", 8, 8, kGiB / 4, p2160, 0, 0, {1, 8, 2}},
      {"memory not known: one at a time", 8, 8, 0, p720, 0, 0, {1, 8, 2}},
      {"the user's counts win", 8, 8, 16 * kGiB, p720, 3, 2, {8, 3, 2}},
      // The user's many threads make each render dearer: fewer fit.
      {"the user's threads count in the memory", 8, 8, 4 * kGiB, p2160, 16, 0, {1, 16, 2}},
  };
  for (const auto& c : cases) {
    const render_tool::BatchPlan plan =
        render_tool::planBatch(c.tracks, c.cpus, c.memory, c.size, c.givenEncoder, c.givenJobs);
    EXPECT_EQ(plan.sideBySide, c.plan.sideBySide) << c.name;
    EXPECT_EQ(plan.encoderThreadsEach, c.plan.encoderThreadsEach) << c.name;
    EXPECT_EQ(plan.drawingThreadsEach, c.plan.drawingThreadsEach) << c.name;
  }
}

TEST(BatchPlan, TheMemoryEstimateCoversWhatRendersMeasured) {
  // Measured peaks (MiB) of 4 s renders at 60 fps, medium, with 1 and 15 encoder threads.
  const struct {
    int widthPx, heightPx, threads, drawing;
    double measuredMiB;
  } peaks[] = {{1280, 720, 1, 4, 224}, {1280, 720, 15, 4, 387}, {1920, 1080, 1, 3, 425},
               {1920, 1080, 15, 3, 802}, {3840, 2160, 1, 2, 1415}, {3840, 2160, 15, 2, 2692},
               {640, 360, 1, 1, 98}};
  for (const auto& p : peaks) {
    const double estimate =
        static_cast<double>(video::renderPeakBytes({p.widthPx, p.heightPx, 4, false}, p.threads, p.drawing)) /
        (1024.0 * 1024.0);
    EXPECT_GE(estimate, p.measuredMiB) << p.widthPx << "x" << p.heightPx << ", " << p.threads;
    EXPECT_LE(estimate, p.measuredMiB * 1.25) << p.widthPx << "x" << p.heightPx << ", " << p.threads;
  }
}

}  // namespace
