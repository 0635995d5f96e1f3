// The ringbeat-tempo command line, run as a child process.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/beat/click_track.h"
#include "tests/beat/temp_file.h"

namespace {

// What one run of the tool leaves behind. The exit code stays at -1 unless the command exits
// normally, so a run that never started cannot pass for a success or for an expected error code.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as text. A file that cannot be opened gives an empty string, the same as an
// empty file, so callers that need content have to check for it.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the tool with args (each single-quoted) and collects its exit code and output.
ToolRun runTool(const std::vector<std::string>& args) {
  const auto outPath = beat::testing::tempFile("tempo-tool.out");
  const auto errPath = beat::testing::tempFile("tempo-tool.err");
  // The tool's path macro must be a string literal, as it is joined to its neighbours at compile
  // time. Neither the paths nor the arguments may contain a single quote, which would end the
  // shell quoting early.
  std::string command = "'" RINGBEAT_TEMPO_TOOL "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // Separate files let tests check the two outputs independently and keep standard error off a
  // terminal. Input from /dev/null means the tool cannot wait for typing.
  command += " >'" + outPath.string() + "' 2>'" + errPath.string() + "' </dev/null";
  ToolRun run;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS turns it back into 2.
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  // A newline at the end of the text adds no empty last element, which the line count in the CSV
  // test depends on. Blank lines elsewhere are kept.
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

TEST(TempoTool, HelpDescribesTheOutput) {
  const ToolRun run = runTool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Usage: ringbeat-tempo"), std::string::npos);
  EXPECT_NE(run.out.find("seconds,bpm"), std::string::npos);
  EXPECT_NE(run.out.find("final,"), std::string::npos);
  EXPECT_NE(run.out.find("--pass-ms"), std::string::npos);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(TempoTool, UsageErrorsExitWith2) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--pass-ms", "0"}, {"--pass-ms=x", "f.wav"},
                                             {"--frobnicate", "f.wav"}, {"a.wav", "b.wav"}}) {
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("ringbeat-tempo: "), std::string::npos) << run.err;
  }
}

TEST(TempoTool, FilesThatCannotBePlayedExitWith1) {
  const auto text = beat::testing::tempFile("tool-text.wav");
  std::ofstream(text) << "not audio\n";
  // The first path is never written, so it fails as a missing file; the second exists but holds no
  // audio.
  for (const auto& path : {beat::testing::tempFile("tool-missing.wav"), text}) {
    const ToolRun run = runTool({path.string()});
    EXPECT_EQ(run.exitCode, 1) << path;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("cannot play '" + path.string() + "': "), std::string::npos)
        << run.err;
  }
  std::filesystem::remove(text);
}

TEST(TempoTool, CsvOfAClickTrack) {
  const auto path = beat::testing::tempFile("tool-click.wav");
  ASSERT_TRUE(beat::testing::writeWav(path, 44100, 1, beat::testing::clickTrack(150, 4.0, 44100)));
  for (const std::string passMs : {"", "2.5"}) {
    const ToolRun run = passMs.empty() ? runTool({path.string()})
                                   : runTool({"--pass-ms", passMs, path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> csv = lines(run.out);
    ASSERT_EQ(csv.size(), 1u + 40u + 1u) << run.out;
    EXPECT_EQ(csv.front(), "seconds,bpm");
    const std::regex row(R"((\d+)\.(\d),(\d+))");
    for (int k = 1; k <= 40; ++k) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(csv[k], match, row)) << csv[k];
      EXPECT_EQ(std::stoi(match[1]) * 10 + std::stoi(match[2]), k) << csv[k];
      EXPECT_LT(std::stoi(match[3]), 200) << csv[k];
    }
    const std::regex last(R"(final,(\d+))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(csv.back(), match, last)) << csv.back();
    EXPECT_NEAR(std::stoi(match[1]), 150, 1);
    // Not a terminal: no progress bar.
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
  std::filesystem::remove(path);
}

}  // namespace
