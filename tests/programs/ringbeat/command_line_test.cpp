// The command line's split between freeglut's options, ours and the file.

#include "programs/ringbeat/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

struct Case {
  const char* name;
  std::vector<std::string> args;  // after argv[0]
  Action action;
  std::vector<std::string> windowArgs;  // after argv[0]
  const char* file;                     // nullptr: none
  const char* listenSource = "";        // kListen: the name after --listen=
};

const Case kCases[] = {
    {"nothing: the dialog asks", {}, Action::kRun, {}, nullptr},
    {"one file", {"song.mp3"}, Action::kRun, {}, "song.mp3"},
    {"window options keep their order and values",
     {"-iconic", "-display", ":7", "song.mp3", "-sync"},
     Action::kRun,
     {"-iconic", "-display", ":7", "-sync"},
     "song.mp3"},
    {"a value that looks like a file is the option's", {"-geometry", "x.wav"}, Action::kRun,
     {"-geometry", "x.wav"}, nullptr},
    {"after -- a name may start with -", {"--", "-iconic"}, Action::kRun, {}, "-iconic"},
    {"after -- even --help is a name", {"-direct", "--", "--help"}, Action::kRun, {"-direct"},
     "--help"},
    {"- alone is a name", {"-"}, Action::kRun, {}, "-"},
    {"an empty name is a name (the engine refuses it)", {""}, Action::kRun, {}, ""},
    {"--help", {"--help"}, Action::kHelp, {}, nullptr},
    {"--help beside a file", {"song.mp3", "--help"}, Action::kHelp, {}, "song.mp3"},
    {"two files", {"a.wav", "b.wav"}, Action::kRun, {}, "a.wav"},
    {"a second file after --", {"a.wav", "--", "b.wav"}, Action::kRun, {}, "a.wav"},
    {"unknown option", {"--fullscreen"}, Action::kUsage, {}, nullptr},
    {"unknown single-dash option", {"-f"}, Action::kUsage, {}, nullptr},
    {"-display without a value", {"-display"}, Action::kUsage, {}, nullptr},
    {"-- twice: the second is a name", {"--", "--"}, Action::kRun, {}, "--"},
    {"--listen: the default output", {"--listen"}, Action::kListen, {}, nullptr, ""},
    {"--listen=NAME, window options kept", {"-display", ":3", "--listen=out.monitor"},
     Action::kListen, {"-display", ":3"}, nullptr, "out.monitor"},
    {"--listen=NAME keeps an = inside the name", {"--listen=a=b"}, Action::kListen, {}, nullptr,
     "a=b"},
    {"--listen= with no name", {"--listen="}, Action::kUsage, {}, nullptr},
    {"--listen twice", {"--listen", "--listen=x"}, Action::kUsage, {}, nullptr},
    {"--listen beside a file", {"--listen", "song.mp3"}, Action::kUsage, {}, nullptr},
    {"a file after -- beside --listen", {"--listen", "--", "x"}, Action::kUsage, {}, nullptr},
    {"--listen after --: a name", {"--", "--listen"}, Action::kRun, {}, "--listen"},
    {"--listen NAME: the word is a file, so a mistake", {"--listen", "sink"}, Action::kUsage, {},
     nullptr},
    {"--listenx is unknown", {"--listenx"}, Action::kUsage, {}, nullptr},
    {"a flag given a value", {"--help=yes"}, Action::kUsage, {}, nullptr},
    {"-geometry takes the next word, never =", {"-geometry=1x1"}, Action::kUsage, {}, nullptr},
    {"--sources", {"--sources"}, Action::kSources, {}, nullptr},
    {"--sources beside --listen", {"--sources", "--listen"}, Action::kUsage, {}, nullptr},
    {"--sources beside a file", {"a.wav", "--sources"}, Action::kUsage, {}, nullptr},
    {"--help wins over --listen", {"--listen", "--help"}, Action::kHelp, {}, nullptr},
    {"--themes", {"--themes"}, Action::kThemes, {}, nullptr},
    {"--print-config", {"--print-config"}, Action::kPrintConfig, {}, nullptr},
    {"--themes beside a file", {"--themes", "a.wav"}, Action::kUsage, {}, nullptr},
    {"--print-config beside --listen", {"--listen", "--print-config"}, Action::kUsage, {}, nullptr},
    {"settings options beside a file", {"--config", "my.conf", "--theme=ocean", "a.wav"},
     Action::kRun, {}, "a.wav"},
    {"--config's value is the file, not the track", {"--config", "a.wav"}, Action::kRun, {}, nullptr},
    {"--theme of no theme", {"--theme", "plaid", "a.wav"}, Action::kUsage, {}, nullptr},
    {"--theme without a name", {"--theme"}, Action::kUsage, {}, nullptr},
    {"--config without a file", {"--config="}, Action::kUsage, {}, nullptr},
    {"--config and --no-config", {"--config", "x", "--no-config"}, Action::kUsage, {}, nullptr},
    {"--lyrics's value is the lines, not the track", {"--lyrics", "a.lrc", "a.wav"}, Action::kRun,
     {}, "a.wav"},
    {"--lyrics with the dialog's one track", {"--lyrics=a.lrc"}, Action::kRun, {}, nullptr},
    {"--lyrics without a file", {"--lyrics"}, Action::kUsage, {}, nullptr},
    {"--lyrics over two tracks", {"--lyrics", "a.lrc", "a.wav", "b.wav"}, Action::kUsage, {}, nullptr},
    {"--lyrics beside --listen", {"--listen", "--lyrics", "a.lrc"}, Action::kUsage, {}, nullptr},
};

TEST(CommandLine, SplitsWindowOptionsOursAndTheFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> storage = {"ringbeat"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const CommandLine line = parseCommandLine(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::kUsage) {
      EXPECT_FALSE(line.error.empty());
      continue;
    }
    ASSERT_FALSE(line.windowArgs.empty());
    EXPECT_EQ(line.windowArgs.front(), argv[0]);
    EXPECT_EQ(line.windowArgs.back(), nullptr);  // argv-shaped for glutInit
    std::vector<std::string> window;
    for (std::size_t i = 1; i + 1 < line.windowArgs.size(); ++i) {
      window.emplace_back(line.windowArgs[i]);
    }
    EXPECT_EQ(window, c.windowArgs);
    EXPECT_EQ(line.listenSource, c.listenSource);
    if (c.file) {
      ASSERT_FALSE(line.files.empty());
      EXPECT_EQ(line.files.front().native(), c.file);
    } else {
      EXPECT_TRUE(line.files.empty());
    }
  }
}

TEST(CommandLine, KeepsTheSettingsOptions) {
  std::vector<std::string> storage = {"ringbeat", "--config=my.conf", "--theme", "neon", "x.wav"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const CommandLine line = parseCommandLine(static_cast<int>(storage.size()), argv.data());
  ASSERT_EQ(line.action, Action::kRun) << line.error;
  ASSERT_TRUE(line.configFile);
  EXPECT_EQ(line.configFile->native(), "my.conf");
  EXPECT_EQ(line.theme, "neon");
  EXPECT_FALSE(line.noConfig);
  EXPECT_FALSE(line.lyrics);
  std::vector<std::string> withLyrics = {"ringbeat", "--lyrics", "words.lrc", "x.wav"};
  std::vector<char*> lyricsArgv;
  for (std::string& s : withLyrics) lyricsArgv.push_back(s.data());
  lyricsArgv.push_back(nullptr);
  const CommandLine lyricsLine = parseCommandLine(static_cast<int>(withLyrics.size()), lyricsArgv.data());
  ASSERT_TRUE(lyricsLine.lyrics) << lyricsLine.error;
  EXPECT_EQ(lyricsLine.lyrics->native(), "words.lrc");
}

TEST(CommandLine, TakesLoopAndShuffle) {
  struct LoopCase {
    std::vector<std::string> words;
    Action action;
    const char* loop;
    bool shuffle;
  };
  const LoopCase cases[] = {
      {{"ringbeat", "x.wav"}, Action::kRun, "none", false},
      {{"ringbeat", "--loop", "playlist", "--shuffle", "x.wav"}, Action::kRun, "playlist", true},
      {{"ringbeat", "--loop=track", "x.wav"}, Action::kRun, "track", false},
      {{"ringbeat", "--loop", "sometimes", "x.wav"}, Action::kUsage, "none", false},
      {{"ringbeat", "--loop"}, Action::kUsage, "none", false},
  };
  for (LoopCase c : cases) {
    std::vector<char*> argv;
    for (std::string& s : c.words) argv.push_back(s.data());
    argv.push_back(nullptr);
    const CommandLine line = parseCommandLine(static_cast<int>(c.words.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << c.words[1] << ": " << line.error;
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(line.loop, c.loop) << c.words[1];
    EXPECT_EQ(line.shuffle, c.shuffle) << c.words[1];
  }
}

TEST(CommandLine, NamesAreTheCommandLinesBytes) {
  std::string program = "ringbeat";
  std::string name = "caf\xe9 \"it's\".wav";  // Latin-1, not UTF-8
  char* argv[] = {program.data(), name.data(), nullptr};
  const CommandLine line = parseCommandLine(2, argv);
  ASSERT_EQ(line.files.size(), 1u);
  EXPECT_EQ(line.files.front().native(), name);
}

TEST(CommandLine, SeveralFilesInTheirOrder) {
  std::string words[] = {"ringbeat", "b.wav", "-sync", "music", "--", "-a.wav", "--help"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const CommandLine line = parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
  EXPECT_EQ(line.action, CommandLine::Action::kRun);
  const std::vector<std::filesystem::path> want = {"b.wav", "music", "-a.wav", "--help"};
  EXPECT_EQ(line.files, want);
}

}  // namespace
