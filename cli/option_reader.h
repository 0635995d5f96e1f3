#pragma once
// A program's command line read word by word, for the programs' own option parsers.
//
// Rules:
// - A word that starts with '-' and is longer than "-" is an option, until "--", which ends
//   the options: every later word is an operand, also one that starts with '-'. "-" alone is
//   an operand (standard input by custom).
// - "--name=VALUE" carries its value; "--name VALUE" takes the next word as the value, whatever
//   it is ("--min-bpm -5" gives "-5"). A short option ("-h") never carries "=VALUE".
// - A flag given "=VALUE" is a mistake ("--engine takes no value").
// - Whole numbers and decimals are read in full, in the C locale, within a closed range:
//   no sign '+', no spaces, no hexadecimal, no "inf" or "nan"; "2x", "" and "1e999" are refused.
// - Each mistake leaves one message in error(), in the words the caller gave for the value
//   ("--jobs takes a thread count from 1 to 256, not 'x'"). Pure: reads nothing but argv.

#include <optional>
#include <string>
#include <string_view>

namespace cli {

class OptionReader {
 public:
  enum class Word { kOption, kOperand, kEnd };

  // argv[0], the program's name, is skipped. argv stays valid while the reader is used.
  OptionReader(int argc, char* const* argv);

  // Moves on to the next word and says what it is; kEnd once every word is read.
  Word next();

  // The current option's name: "--jobs" for "--jobs" and for "--jobs=3".
  std::string_view name() const { return name_; }
  // The current operand, as argv holds it.
  char* operand() const { return argv_[index_]; }

  // For an option that takes no value: false (with error()) when it was given "=VALUE".
  bool flag();
  // The value given with '=' ("--listen=NAME"), nullopt without one; no next word is taken,
  // for an option whose value is optional.
  std::optional<std::string_view> attachedValue() const { return inlineValue_; }
  // The option's value, from "=VALUE" or the next word (which is then used up); nullopt (with
  // error()) when the option ends the command line.
  std::optional<std::string_view> value();
  // The value as a whole number in [low, high]; what names the value in the message.
  std::optional<long> wholeNumber(long low, long high, std::string_view what);
  // The value as a finite decimal in [low, high].
  std::optional<double> number(double low, double high, std::string_view what);

  // Sets error() to "unknown option 'WORD'" for the current word and returns it.
  const std::string& unknownOption();

  // The message of the last mistake; empty before any.
  const std::string& error() const { return error_; }

 private:
  // Sets the message and returns nullopt, for the value readers.
  std::nullopt_t fail(std::string message);

  int argc_;
  char* const* argv_;
  int index_ = 0;
  bool optionsEnded_ = false;
  std::string_view name_;
  std::optional<std::string_view> inlineValue_;
  std::string error_;
};

// Reads text in full as a whole number in [low, high], as OptionReader does.
std::optional<long> parseWholeNumber(std::string_view text, long low, long high);
// Reads text in full as a finite decimal in [low, high], as OptionReader does.
std::optional<double> parseNumber(std::string_view text, double low, double high);

}  // namespace cli
