// The programs' shared option reader.

#include "cli/option_reader.h"

#include <gtest/gtest.h>

#include <optional>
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

// Reads words with a small grammar of each kind of option (--n N: 1..9, --x X: 0.5..2,
// --s VALUE, --f a flag) and writes what it saw, one item per word read:
// "op:WORD", "n=3", "x=1.5", "s=VALUE", "f", "unknown", or "error:MESSAGE" where it stopped.
std::string readAll(std::vector<std::string> words) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv = argvOf(words);
  cli::OptionReader reader(static_cast<int>(words.size()), argv.data());
  std::string seen;
  for (cli::OptionReader::Word word; (word = reader.next()) != cli::OptionReader::Word::kEnd;) {
    if (!seen.empty()) seen += ' ';
    if (word == cli::OptionReader::Word::kOperand) {
      seen += std::string("op:") + reader.operand();
      continue;
    }
    std::optional<std::string> item;
    if (reader.name() == "--n") {
      if (const auto n = reader.wholeNumber(1, 9, "a count")) item = "n=" + std::to_string(*n);
    } else if (reader.name() == "--x") {
      if (const auto x = reader.number(0.5, 2.0, "a factor")) {
        item = "x=" + std::to_string(*x).substr(0, 3);
      }
    } else if (reader.name() == "--s") {
      if (const auto s = reader.value()) item = "s=" + std::string(*s);
    } else if (reader.name() == "--f") {
      if (reader.flag()) item = "f";
    } else {
      reader.unknownOption();
    }
    if (!item) return seen + "error:" + reader.error();
    seen += *item;
  }
  return seen;
}

TEST(OptionReader, ReadsWordsByTheRules) {
  struct Case {
    std::vector<std::string> words;
    std::string seen;
  };
  const Case cases[] = {
      {{}, ""},
      {{"a", "-", "b"}, "op:a op:- op:b"},
      {{"--n", "3", "--n=4"}, "n=3 n=4"},
      {{"--x", "1.5", "--x=0.5", "--x=2"}, "x=1.5 x=0.5 x=2.0"},
      {{"--s", "-5", "--s=", "--s=a=b"}, "s=-5 s= s=a=b"},
      {{"--f", "a", "--", "--f", "-x", "--"}, "f op:a op:--f op:-x op:--"},
      {{"a", "--n"}, "op:a error:--n needs a value"},
      {{"--n", "0"}, "error:--n takes a count from 1 to 9, not '0'"},
      {{"--n", "10"}, "error:--n takes a count from 1 to 9, not '10'"},
      {{"--n=2x"}, "error:--n takes a count from 1 to 9, not '2x'"},
      {{"--n="}, "error:--n takes a count from 1 to 9, not ''"},
      {{"--n", "+3"}, "error:--n takes a count from 1 to 9, not '+3'"},
      {{"--n", " 3"}, "error:--n takes a count from 1 to 9, not ' 3'"},
      {{"--n", "0x3"}, "error:--n takes a count from 1 to 9, not '0x3'"},
      {{"--n", "99999999999999999999"},
       "error:--n takes a count from 1 to 9, not '99999999999999999999'"},
      {{"--x", "2.01"}, "error:--x takes a factor from 0.5 to 2, not '2.01'"},
      {{"--x", "nan"}, "error:--x takes a factor from 0.5 to 2, not 'nan'"},
      {{"--x", "inf"}, "error:--x takes a factor from 0.5 to 2, not 'inf'"},
      {{"--x", "1e999"}, "error:--x takes a factor from 0.5 to 2, not '1e999'"},
      {{"--x", "1,5"}, "error:--x takes a factor from 0.5 to 2, not '1,5'"},
      {{"--f=1"}, "error:--f takes no value"},
      {{"--g"}, "error:unknown option '--g'"},
      {{"--g=1"}, "error:unknown option '--g=1'"},
      {{"-f"}, "error:unknown option '-f'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += " [" + word + "]";
    EXPECT_EQ(readAll(c.words), c.seen) << line;
  }
}

}  // namespace
