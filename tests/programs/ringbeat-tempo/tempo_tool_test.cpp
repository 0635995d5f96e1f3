// The ringbeat-tempo command line, run as a child process.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/click_track.h"
#include "tests/support/temp_file.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the tool with args (each single-quoted) and collects its exit code and output.
ToolRun runTool(const std::vector<std::string>& args) {
  const auto outPath = test_support::tempFile("tempo-tool.out");
  const auto errPath = test_support::tempFile("tempo-tool.err");
  std::string command = "'" RINGBEAT_TEMPO_TOOL "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >'" + outPath.string() + "' 2>'" + errPath.string() + "' </dev/null";
  ToolRun run;
  const int status = std::system(command.c_str());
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
  EXPECT_NE(run.out.find("--jobs"), std::string::npos);
  for (const char* detector : {"--detector", "tempogram", "live"}) {
    EXPECT_NE(run.out.find(detector), std::string::npos) << detector;
  }
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(TempoTool, UsageErrorsExitWith2) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--pass-ms", "0"}, {"--pass-ms=x", "f.wav"},
                                             {"--frobnicate", "f.wav"},
                                             {"--jobs", "0", "f.wav"}, {"--jobs=2x", "f.wav"},
                                             {"--jobs", "257", "f.wav"}, {"f.wav", "--jobs"},
                                             {"--detector", "fast", "f.wav"},
                                             {"--detector=", "f.wav"}, {"f.wav", "--detector"},
                                             {"--min-bpm", "90", "--max-bpm", "170", "f.wav"},
                                             {"--max-bpm=0", "f.wav"},
                                             {"--confidence", "--detector", "live", "f.wav"},
                                             {"--confidence=yes", "f.wav"},
                                             {"--beats", "b.csv", "--detector=live", "f.wav"},
                                             {"--beats", "b.csv", "f.wav", "g.wav"},
                                             {"--beats", "b.csv", "--write-tags", "f.wav"},
                                             {"--beats=", "f.wav"}, {"f.wav", "--beats"}}) {
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("ringbeat-tempo: "), std::string::npos) << run.err;
  }
}

TEST(TempoTool, FilesThatCannotBePlayedExitWith1) {
  const auto text = test_support::tempFile("tool-text.wav");
  std::ofstream(text) << "not audio\n";
  for (const auto& path : {test_support::tempFile("tool-missing.wav"), text}) {
    const ToolRun run = runTool({path.string()});
    EXPECT_EQ(run.exitCode, 1) << path;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("cannot play '" + path.string() + "': "), std::string::npos)
        << run.err;
  }
  std::filesystem::remove(text);
}

// The default rows: the local tempo with one decimal, 0.0 until enough audio has passed; the
// final row the whole file's tempo. The live detector's rows: whole BPM below 200.
TEST(TempoTool, CsvOfAClickTrack) {
  const auto path = test_support::tempFile("tool-click.wav");
  ASSERT_TRUE(test_support::writeWav16(path, 44100, 1, test_support::clickTrack(150, 10.0, 44100)));
  struct Case {
    std::vector<std::string> args;
    bool live;
  };
  for (const Case& c : {Case{{}, false}, Case{{"--pass-ms", "2.5"}, false},
                        Case{{"--detector", "live"}, true},
                        Case{{"--detector=live", "--pass-ms", "2.5"}, true}}) {
    std::vector<std::string> args = c.args;
    args.push_back(path.string());
    const ToolRun run = runTool(args);
    const std::string how = c.args.empty() ? "default" : c.args[0];
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> csv = lines(run.out);
    ASSERT_EQ(csv.size(), 1u + 100u + 1u) << run.out;
    EXPECT_EQ(csv.front(), "seconds,bpm");
    for (int k = 1; k <= 100; ++k) {
      // "S.D,BPM" or "S.D,BPM.D" exactly: the %n check rejects anything after the tempo.
      int seconds = -1, tenths = -1, bpm = -1, bpmTenths = 0, used = 0;
      const int fields = c.live ? std::sscanf(csv[k].c_str(), "%d.%1d,%d%n", &seconds, &tenths, &bpm, &used)
                                : std::sscanf(csv[k].c_str(), "%d.%1d,%d.%1d%n", &seconds, &tenths, &bpm,
                                              &bpmTenths, &used);
      ASSERT_EQ(fields, c.live ? 3 : 4) << how << ": " << csv[k];
      EXPECT_EQ(static_cast<std::size_t>(used), csv[k].size()) << csv[k];
      EXPECT_EQ(seconds * 10 + tenths, k) << csv[k];
      if (c.live) {
        EXPECT_TRUE(bpm >= 0 && bpm < 200) << csv[k];
      } else if (k <= 60) {
        EXPECT_EQ(bpm * 10 + bpmTenths, 0) << how << ": no local tempo before 6 s: " << csv[k];
      } else {
        EXPECT_NEAR(bpm + bpmTenths / 10.0, 150.0, 1.5) << how << ": " << csv[k];
      }
    }
    double finalBpm = -1.0;
    int used = 0;
    ASSERT_EQ(std::sscanf(csv.back().c_str(), "final,%lf%n", &finalBpm, &used), 1) << csv.back();
    EXPECT_EQ(static_cast<std::size_t>(used), csv.back().size()) << csv.back();
    EXPECT_NEAR(finalBpm, 150, c.live ? 1.0 : 1.5) << how;
    EXPECT_EQ(csv.back().find('.') == std::string::npos, c.live) << csv.back();
    // Not a terminal: no progress bar.
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
  std::filesystem::remove(path);
}

// A click track is confident, white noise has no steady beat: its bpm field is empty, standard
// error says why, the exit code stays 0, and --write-tags leaves the file as it was. With
// --confidence a third column, for one file and for a library; --beats gives the click times.
TEST(TempoTool, ConfidenceAndNoSteadyBeat) {
  const auto clicks = test_support::tempFile("tool-steady.wav");
  const auto noise = test_support::tempFile("tool-noise.wav");
  const auto beats = test_support::tempFile("tool-beats.csv");
  ASSERT_TRUE(test_support::writeWav16(clicks, 44100, 1, test_support::clickTrack(150, 12.0, 44100)));
  // One burst at the start, then white noise only.
  ASSERT_TRUE(test_support::writeWav16(noise, 44100, 1, test_support::clickTrack(0.001, 12.0, 44100, 8000)));

  ToolRun run = runTool({"--confidence", "--beats", beats.string(), clicks.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  std::vector<std::string> csv = lines(run.out);
  ASSERT_EQ(csv.size(), 1u + 120u + 1u) << run.out;
  EXPECT_EQ(csv.front(), "seconds,bpm,confidence");
  EXPECT_EQ(csv[1], "0.1,0.0,");
  double bpm = 0.0, confidence = -1.0;
  int used = 0;
  ASSERT_EQ(std::sscanf(csv.back().c_str(), "final,%lf,%lf%n", &bpm, &confidence, &used), 2) << csv.back();
  EXPECT_EQ(static_cast<std::size_t>(used), csv.back().size()) << csv.back();
  EXPECT_NEAR(bpm, 150.0, 1.5);
  EXPECT_GE(confidence, 0.8);
  const std::vector<std::string> beatRows = lines(slurp(beats));
  ASSERT_EQ(beatRows.size(), 1u + 30u) << slurp(beats);
  EXPECT_EQ(beatRows.front(), "seconds");
  for (std::size_t k = 1; k < beatRows.size(); ++k) {
    EXPECT_NEAR(std::atof(beatRows[k].c_str()), 0.4 * static_cast<double>(k - 1), 0.010) << beatRows[k];
  }

  run = runTool({"--beats", beats.string(), noise.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(lines(run.out).back(), "final,");
  EXPECT_NE(run.err.find("'" + noise.string() + "': no steady beat"), std::string::npos) << run.err;
  EXPECT_EQ(slurp(beats), "seconds\n");

  run = runTool({"--confidence", clicks.string(), noise.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  csv = lines(run.out);
  ASSERT_EQ(csv.size(), 3u) << run.out;
  EXPECT_EQ(csv[0], "path,bpm,confidence");
  ASSERT_EQ(csv[1].rfind(clicks.string() + ",", 0), 0u) << csv[1];
  ASSERT_EQ(std::sscanf(csv[1].c_str() + clicks.string().size(), ",%lf,%lf%n", &bpm, &confidence, &used), 2) << csv[1];
  EXPECT_EQ(clicks.string().size() + static_cast<std::size_t>(used), csv[1].size()) << csv[1];
  EXPECT_NEAR(bpm, 150.0, 1.5);
  EXPECT_GE(confidence, 0.8);
  EXPECT_EQ(csv[2].rfind(noise.string() + ",,0.", 0), 0u) << csv[2];
  EXPECT_NE(run.err.find("no steady beat"), std::string::npos) << run.err;

  const std::string before = slurp(noise);
  run = runTool({"--write-tags", noise.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(lines(run.out).back(), noise.string() + ",");
  EXPECT_EQ(slurp(noise), before) << "a file of no steady beat got a tag";
  for (const auto& path : {clicks, noise, beats}) std::filesystem::remove(path);
}

// The live detector's output, kept in tests/programs/ringbeat-tempo/data (written by the tool before its spectra
// were computed ahead), against every way of running it now: the pool of each size and the
// engine.
TEST(TempoTool, SameCsvAsTheKeptReference) {
  const auto path = test_support::tempFile("tool-reference.wav");
  ASSERT_TRUE(test_support::writeWav16(path, 44100, 2, test_support::tempoChangeTrack(44100)));
  for (const std::string passMs : {"3.3", "1", "20"}) {
    const std::string expected =
        slurp(std::filesystem::path(RINGBEAT_TEST_DATA_DIR) / ("tempo_change_track_" + passMs + ".csv"));
    ASSERT_FALSE(expected.empty()) << passMs;
    for (const std::vector<std::string>& how : std::vector<std::vector<std::string>>{
             {}, {"--jobs", "1"}, {"--jobs=3"}, {"--engine"}}) {
      std::vector<std::string> args = how;
      args.insert(args.end(), {"--detector", "live", "--pass-ms", passMs, path.string()});
      const ToolRun run = runTool(args);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, expected) << "--pass-ms " << passMs << (how.empty() ? "" : " " + how[0]);
    }
  }
  std::filesystem::remove(path);
}

TEST(TempoTool, ProgressBarWhenStandardErrorIsATerminal) {
  const auto path = test_support::tempFile("tool-progress.wav");
  ASSERT_TRUE(test_support::writeWav16(path, 44100, 1, test_support::clickTrack(120, 2.0, 44100)));
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard error stays on the terminal; the CSV goes elsewhere.
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    execl(RINGBEAT_TEMPO_TOOL, "ringbeat-tempo", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, got);
  close(terminal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("\r[" + std::string(40, '#') + "] 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("%"), shown.rfind("%")) << "the bar should be redrawn as it grows";
  std::filesystem::remove(path);
}

}  // namespace
