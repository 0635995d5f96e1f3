#include "cli/option_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace cli {

std::optional<long> parseWholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [last, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc{} || last != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parseNumber(std::string_view text, double low, double high) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  // from_chars also reads "inf" and "nan": isfinite refuses them.
  const auto [last, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc{} || last != end || !std::isfinite(value) ||
      value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

OptionReader::OptionReader(int argc, char* const* argv) : argc_(argc), argv_(argv) {}

OptionReader::Word OptionReader::next() {
  name_ = {};
  inlineValue_.reset();
  while (++index_ < argc_) {
    const std::string_view word = argv_[index_];
    if (optionsEnded_ || word.size() < 2 || word[0] != '-') return Word::kOperand;
    if (word == "--") {
      optionsEnded_ = true;
      continue;
    }
    const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
    name_ = word.substr(0, equals);
    if (equals != std::string_view::npos) inlineValue_ = word.substr(equals + 1);
    return Word::kOption;
  }
  return Word::kEnd;
}

std::nullopt_t OptionReader::fail(std::string message) {
  error_ = std::move(message);
  return std::nullopt;
}

bool OptionReader::flag() {
  if (!inlineValue_) return true;
  fail(std::string(name_) + " takes no value");
  return false;
}

std::optional<std::string_view> OptionReader::value() {
  if (inlineValue_) return inlineValue_;
  if (index_ + 1 >= argc_) return fail(std::string(name_) + " needs a value");
  return std::string_view(argv_[++index_]);
}

std::optional<long> OptionReader::wholeNumber(long low, long high, std::string_view what) {
  const std::optional<std::string_view> text = value();
  if (!text) return std::nullopt;
  if (const std::optional<long> number = parseWholeNumber(*text, low, high)) return number;
  return fail(std::string(name_) + " takes " + std::string(what) + " from " +
              std::to_string(low) + " to " + std::to_string(high) + ", not '" +
              std::string(*text) + "'");
}

namespace {

// A range's end as a person writes it: "0.01", "1000".
std::string decimalText(double value) {
  char text[32];
  const auto [last, failure] = std::to_chars(text, text + sizeof text, value);
  return failure == std::errc{} ? std::string(text, last) : std::string("?");
}

}  // namespace

std::optional<double> OptionReader::number(double low, double high, std::string_view what) {
  const std::optional<std::string_view> text = value();
  if (!text) return std::nullopt;
  if (const std::optional<double> number = parseNumber(*text, low, high)) return number;
  return fail(std::string(name_) + " takes " + std::string(what) + " from " + decimalText(low) +
              " to " + decimalText(high) + ", not '" + std::string(*text) + "'");
}

const std::string& OptionReader::unknownOption() {
  fail("unknown option '" + std::string(argv_[index_]) + "'");
  return error_;
}

}  // namespace cli
