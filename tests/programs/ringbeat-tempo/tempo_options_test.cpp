// ringbeat-tempo's command line, read with the programs' shared option reader.

#include "programs/ringbeat-tempo/tempo_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// argv for a command line of words, argv[0] first; the strings stay owned by the caller.
std::vector<char*> argvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

TEST(TempoOptions, ReadsTheToolsOptions) {
  std::vector<std::string> words = {"ringbeat-tempo", "--detector=live", "--pass-ms", "2.5",
                                    "--jobs", "3",    "--engine",        "--",        "-a.wav"};
  std::vector<char*> argv = argvOf(words);
  const tempo_tool::TempoOptions options =
      tempo_tool::parseTempoOptions(static_cast<int>(words.size()), argv.data());
  ASSERT_EQ(options.action, tempo_tool::TempoOptions::Action::kRun) << options.error;
  EXPECT_EQ(options.detector, tempo_tool::TempoOptions::Detector::kLive);
  EXPECT_EQ(options.passPeriod, std::chrono::microseconds(2500));
  EXPECT_EQ(options.jobs, 3);
  EXPECT_TRUE(options.throughEngine);
  EXPECT_EQ(options.inputs, std::vector<std::string>{"-a.wav"});
}

TEST(TempoOptions, MistakesAndHelp) {
  struct Case {
    std::vector<std::string> words;
    tempo_tool::TempoOptions::Action action;
    std::string error;
  };
  using Action = tempo_tool::TempoOptions::Action;
  const Case cases[] = {
      {{}, Action::kUsage, "no FILE given"},
      {{"--help", "--frobnicate"}, Action::kHelp, ""},
      {{"--frobnicate", "--help"}, Action::kUsage, "unknown option '--frobnicate'"},
      {{"--detector", "fast", "f"}, Action::kUsage, "--detector takes tempogram or live, not 'fast'"},
      {{"--engine=yes", "f"}, Action::kUsage, "--engine takes no value"},
      {{"--pass-ms", "0", "f"}, Action::kUsage,
       "--pass-ms takes milliseconds from 0.01 to 1000, not '0'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "ringbeat-tempo");
    std::vector<char*> argv = argvOf(words);
    const tempo_tool::TempoOptions options =
        tempo_tool::parseTempoOptions(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(options.action, c.action) << (c.words.empty() ? "" : c.words[0]);
    EXPECT_EQ(options.error, c.error);
  }
}

}  // namespace
