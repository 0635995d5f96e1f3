// The library pieces of ringbeat-tempo that decode nothing: names as text, the tempo range,
// the folder walk, and the ordered runs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/audio_files.h"
#include "cli/ordered_runs.h"
#include "library/path_text.h"
#include "programs/ringbeat-tempo/tempo_range.h"

namespace {

TEST(PathText, EscapesWhatIsNotUtf8AndReadsItBack) {
  struct Case {
    std::string name, escaped;
  };
  const Case cases[] = {
      {"music/a.flac", "music/a.flac"},
      {"Dvo\xc5\x99\xc3\xa1k \xe2\x80\x94 \xf0\x9f\x8e\xb5.ogg", "Dvo\xc5\x99\xc3\xa1k \xe2\x80\x94 \xf0\x9f\x8e\xb5.ogg"},
      {"caf\xe9.mp3", "caf\\xe9.mp3"},           // Latin-1
      {"a\\b", "a\\\\b"},                        // a backslash
      {"\\xe9", "\\\\xe9"},                      // the escape's own letters
      {"\xc3", "\\xc3"},                         // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},       // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"line\nbreak, \"q\"", "line\nbreak, \"q\""},  // CSV's business, not the escape's
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library::escapePath(c.name), c.escaped) << c.name;
    EXPECT_EQ(library::unescapePath(c.escaped), c.name) << c.escaped;
  }
  // Every single byte, and every pair, comes back.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; b += 17) {
      std::string name{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(library::unescapePath(library::escapePath(name)), name) << a << " " << b;
    }
  }
  for (const char* text : {"\\", "a\\", "\\x", "\\xg0", "\\xA0", "\\n"}) {
    EXPECT_FALSE(library::unescapePath(text)) << text;
  }
}

TEST(PathText, QuotesCsvFieldsThatNeedIt) {
  struct Case {
    std::string text, field;
  };
  const Case cases[] = {
      {"a.flac", "a.flac"},
      {"a b.flac", "a b.flac"},
      {"a,b.flac", "\"a,b.flac\""},
      {"say \"hi\".mp3", "\"say \"\"hi\"\".mp3\""},
      {"two\nlines.ogg", "\"two\nlines.ogg\""},
      {"cr\r.ogg", "\"cr\r.ogg\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(library::csvField(c.text), c.field) << c.text;
}

TEST(TempoRange, FoldsByOctaves) {
  struct Case {
    double bpm, minBpm, maxBpm, folded;
  };
  const Case cases[] = {
      {120.0, 0, 0, 120.0},    {60.0, 70, 140, 120.0},  {35.0, 70, 140, 70.0},
      {70.0, 70, 140, 70.0},   {140.0, 70, 140, 140.0}, {141.0, 70, 140, 70.5},
      {300.0, 70, 140, 75.0},  {84.0, 85, 170, 168.0},  {171.0, 85, 170, 85.5},
      {50.0, 90, 0, 100.0},    {200.0, 0, 150, 100.0},  {0.0, 70, 140, 0.0},
      {99.9, 70, 140, 99.9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tempo_tool::foldIntoRange(c.bpm, {c.minBpm, c.maxBpm}), c.folded)
        << c.bpm << " in " << c.minBpm << ".." << c.maxBpm;
  }
}

class MediaWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("ringbeat-walk-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "lib" / "b sub" / "deep");
    std::filesystem::create_directories(root_ / "outside");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void touch(const std::filesystem::path& path) { std::ofstream(root_ / path) << "x"; }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  // The walk's files as paths relative to root_, each with '*' when found in a folder.
  std::vector<std::string> relative(const library::MediaWalk& walk) const {
    std::vector<std::string> paths;
    const std::string prefix = root_.string() + "/";
    for (const library::WalkedFile& file : walk.files) {
      std::string path = file.path.starts_with(prefix) ? file.path.substr(prefix.size()) : file.path;
      paths.push_back(path + (file.inFolder ? "*" : ""));
    }
    return paths;
  }

  std::filesystem::path root_;
};

TEST_F(MediaWalkTest, WalksInByteOrderOnceEachAndStaysInside) {
  touch("lib/b.flac");
  touch("lib/a.flac");
  touch("lib/B.flac");
  touch("lib/\xe9t\xe9.mp3");
  touch("lib/b sub/deep/z.ogg");
  touch("lib/b sub/c.wav");
  touch("lib/.hidden.mp3");
  touch("outside/secret.mp3");
  namespace fs = std::filesystem;
  fs::create_directory_symlink("..", root_ / "lib/b sub/deep/loop");      // back to b sub
  fs::create_directory_symlink(root_ / "lib", root_ / "lib/b sub/root");  // the root itself
  fs::create_directory_symlink(root_ / "outside", root_ / "lib/out");     // out of the folder
  fs::create_symlink(root_ / "outside/secret.mp3", root_ / "lib/secret.mp3");
  fs::create_symlink("a.flac", root_ / "lib/alias.flac");                 // a file seen already
  fs::create_symlink("self", root_ / "lib/self");                         // a link loop
  fs::create_symlink("missing", root_ / "lib/dangling.mp3");
  fs::create_hard_link(root_ / "lib/b.flac", root_ / "lib/b hard.flac");
  ASSERT_EQ(mkfifo((root_ / "lib/fifo.mp3").c_str(), 0600), 0);

  const library::MediaWalk walk = library::walkInputs({at("lib")});
  EXPECT_TRUE(walk.anyFolder);
  EXPECT_TRUE(walk.problems.empty());
  // Byte order: '.' < 'B' < 'a' < 'b' < ' ' inside names sorts "b hard" before "b sub"...
  const std::vector<std::string> expected = {
      "lib/.hidden.mp3*", "lib/B.flac*", "lib/a.flac*", "lib/b hard.flac*",
      "lib/b sub/c.wav*", "lib/b sub/deep/z.ogg*", "lib/\xe9t\xe9.mp3*"};
  EXPECT_EQ(relative(walk), expected);
}

TEST_F(MediaWalkTest, NamedInputsKeepTheirOrderAndProblemsAreListed) {
  touch("lib/a.flac");
  touch("lib/b sub/c.wav");
  touch("outside/x.mp3");
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(root_ / "outside/x.mp3", root_ / "named-link.mp3");
  const library::MediaWalk walk = library::walkInputs({at("outside/x.mp3"), at("missing.mp3"),
                                               at("lib/b sub"), at("fifo"), at("lib"),
                                               at("named-link.mp3")});
  const std::vector<std::string> expected = {"outside/x.mp3", "lib/b sub/c.wav*", "lib/a.flac*"};
  EXPECT_EQ(relative(walk), expected);
  ASSERT_EQ(walk.problems.size(), 2u);
  EXPECT_EQ(walk.problems[0].path, at("missing.mp3"));
  EXPECT_EQ(walk.problems[0].reason, "No such file or directory");
  EXPECT_EQ(walk.problems[1].path, at("fifo"));
}

// The walk as ringbeat (a folder's own files, links wherever they lead) and ringbeat-render's
// batch (audio files only, its own outputs passed over) ask for it.
TEST_F(MediaWalkTest, OptionsKeepToOneLevelFollowLinksOutAndTakeAudioOnly) {
  touch("lib/a.flac");
  touch("lib/cover.jpg");
  touch("lib/old render.mp4");
  touch("lib/b sub/c.wav");
  touch("outside/secret.mp3");
  std::filesystem::create_symlink(root_ / "outside/secret.mp3", root_ / "lib/secret.mp3");

  library::WalkOptions oneLevel;
  oneLevel.subfolders = false;
  oneLevel.linksOutside = true;
  EXPECT_EQ(relative(library::walkInputs({at("lib")}, oneLevel)),
            (std::vector<std::string>{"lib/a.flac*", "lib/cover.jpg*", "lib/old render.mp4*",
                                      "lib/secret.mp3*"}));

  library::WalkOptions batch;
  batch.audioOnly = true;
  batch.passOver = library::isRenderOutputName;
  EXPECT_EQ(relative(library::walkInputs({at("lib")}, batch)),
            (std::vector<std::string>{"lib/a.flac*", "lib/b sub/c.wav*"}));
}

TEST_F(MediaWalkTest, AnUnreadableFolderIsAProblemAndTheRestIsWalked) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  touch("lib/a.flac");
  touch("lib/b sub/c.wav");
  std::filesystem::permissions(root_ / "lib/b sub", std::filesystem::perms::none);
  const library::MediaWalk walk = library::walkInputs({at("lib")});
  std::filesystem::permissions(root_ / "lib/b sub", std::filesystem::perms::owner_all);
  EXPECT_EQ(relative(walk), std::vector<std::string>{"lib/a.flac*"});
  ASSERT_EQ(walk.problems.size(), 1u);
  EXPECT_EQ(walk.problems[0].path, at("lib/b sub"));
}

TEST(MediaNames, PointingAndAudioFiles) {
  for (const char* name : {"a.m3u", "b/c.M3U8", "x.pls", "x.cue", "x.xspf", "x.ffconcat"}) {
    EXPECT_TRUE(library::isPointingFileName(name)) << name;
    EXPECT_FALSE(library::isAudioFileName(name)) << name;
  }
  for (const char* name : {"a.mp3", "b/c.FLAC", "x.opus", "x.m4a", "x.aiff", "x.wv", "x.ogg"}) {
    EXPECT_TRUE(library::isAudioFileName(name)) << name;
    EXPECT_FALSE(library::isPointingFileName(name)) << name;
  }
  for (const char* name : {"cover.jpg", "notes.txt", "mp3", ".mp3", "dir.mp3/readme"}) {
    EXPECT_FALSE(library::isAudioFileName(name)) << name;
  }
  // The renderer's own containers: audio for the player and the tempo tool, left out of a
  // batch's folders; .mkv and .mov are no audio file's.
  for (const char* name : {"a.mp4", "b.WEBM", "c.mkv", "d.mov"}) {
    EXPECT_TRUE(library::isRenderOutputName(name)) << name;
  }
  for (const char* name : {"a.mp4", "b.WEBM", "x.wma", "x.mpc", "x.m4b"}) {
    EXPECT_TRUE(library::isAudioFileName(name)) << name;
  }
  EXPECT_FALSE(library::isAudioFileName("c.mkv"));
  EXPECT_FALSE(library::isRenderOutputName("a.m4a"));
  EXPECT_EQ(library::lowerExtension("a/B.FLAC"), "flac");
  EXPECT_EQ(library::lowerExtension("dir.x/.mp3"), "");
}

TEST(OrderedRuns, EmitsInOrderWhateverFinishesFirst) {
  for (const int threads : {1, 3, 8}) {
    std::vector<std::size_t> emitted;
    std::atomic<int> running{0}, mostRunning{0};
    std::size_t lastDone = 0;
    const std::size_t count = cli::runInOrder<std::size_t>(
        20, threads,
        [&](std::size_t i) {
          const int now = ++running;
          for (int seen = mostRunning; now > seen && !mostRunning.compare_exchange_weak(seen, now);) {
          }
          // Later items finish first.
          usleep(static_cast<useconds_t>((20 - i) * 300));
          --running;
          return i * 10;
        },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i * 10);
          emitted.push_back(i);
        },
        [&](std::size_t done) {
          EXPECT_GT(done, lastDone);
          lastDone = done;
        });
    EXPECT_EQ(count, 20u);
    std::vector<std::size_t> expected(20);
    for (std::size_t i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(emitted, expected) << threads;
    EXPECT_EQ(lastDone, 20u);
    EXPECT_LE(mostRunning.load(), threads);
  }
}

TEST(OrderedRuns, AStopStartsNoFurtherItem) {
  std::atomic<int> worked{0};
  std::vector<std::size_t> emitted;
  const std::size_t count = cli::runInOrder<int>(
      100, 4, [&](std::size_t) { return ++worked; },
      [&](std::size_t i, int&) { emitted.push_back(i); }, {}, [&] { return worked >= 10; });
  // Items already taken finish; none starts after the stop; those emitted are a prefix.
  EXPECT_GE(worked.load(), 10);
  EXPECT_LE(worked.load(), 10 + 4);
  EXPECT_EQ(count, static_cast<std::size_t>(worked.load()));
  for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);
  EXPECT_EQ(cli::runInOrder<int>(0, 4, [](std::size_t) { return 0; }, [](std::size_t, int&) {}), 0u);
}

}  // namespace
