#include "lyrics/timed_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace lyrics {

namespace {

// Minutes and hours beyond these digits are no song's; the limit also keeps the sums in range.
constexpr std::size_t kMaxLeadingDigits = 5;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The length of the valid UTF-8 sequence at text[0], or 0 (overlong forms, surrogates and code
// points above U+10FFFF are not UTF-8; neither is NUL, which no text holds).
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead == 0) return 0;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Where line is not UTF-8 text (a NUL counts as not), or npos.
std::size_t badByteAt(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = utf8Length(line.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

// A piece of the file shown in a message: one line, control characters as \xHH, at most 40 bytes.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (text.size() > 40) out += "...";
  return out;
}

// Reads 1..maxDigits digits from text at *at.
std::optional<std::int64_t> digits(std::string_view text, std::size_t* at, std::size_t minDigits,
                                   std::size_t maxDigits) {
  std::int64_t value = 0;
  std::size_t count = 0;
  while (*at < text.size() && isDigit(text[*at]) && count < maxDigits) {
    value = value * 10 + (text[*at] - '0');
    ++*at;
    ++count;
  }
  if (count < minDigits || (*at < text.size() && isDigit(text[*at]))) return std::nullopt;
  return value;
}

// The file's lines, the last without its end; CR before LF is dropped.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }
  bool next(std::string_view* line) {
    if (at_ > text_.size() || (at_ == text_.size() && number_ > 0)) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    *line = text_.substr(at_, end - at_);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    at_ = end + 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const std::string& fileName) : lines_(text), fileName_(fileName) {}

  TimedText lrc();
  TimedText srt();

 private:
  // The next line, or false at the end; sets problem_ and returns false on bytes not UTF-8.
  bool nextLine(std::string_view* line) {
    if (!lines_.next(line)) return false;
    if (const std::size_t bad = badByteAt(*line); bad != std::string_view::npos) {
      char what[96];
      std::snprintf(what, sizeof what, "not UTF-8 text (byte 0x%02X at column %zu)",
                    static_cast<unsigned>(static_cast<unsigned char>((*line)[bad])), bad + 1);
      return fail(what);
    }
    // Control characters (a lone CR, an escape) would move or hide the drawn text; tabs are spaces.
    for (std::size_t i = 0; i < line->size(); ++i) {
      const auto c = static_cast<unsigned char>((*line)[i]);
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        char what[96];
        std::snprintf(what, sizeof what, "a control character (0x%02X) at column %zu",
                      static_cast<unsigned>(c), i + 1);
        return fail(what);
      }
    }
    return true;
  }
  bool fail(const std::string& what) {
    if (problem_.empty()) problem_ = fileName_ + ":" + std::to_string(lines_.number()) + ": " + what;
    return false;
  }
  TimedText result(std::vector<TimedLine> lines) {
    if (!problem_.empty()) return TimedText{{}, problem_};
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.startMs < b.startMs; });
    return TimedText{std::move(lines), {}};
  }

  Lines lines_;
  const std::string& fileName_;
  std::string problem_;
};

// "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]" or "[mm:ss.xxx]" at the start of tag (which ends before ']').
std::optional<std::int64_t> lrcStampMs(std::string_view tag) {
  std::size_t at = 0;
  const auto minutes = digits(tag, &at, 1, kMaxLeadingDigits);
  if (!minutes || at >= tag.size() || tag[at] != ':') return std::nullopt;
  ++at;
  const auto seconds = digits(tag, &at, 2, 2);
  if (!seconds || *seconds > 59) return std::nullopt;
  std::int64_t fractionMs = 0;
  if (at < tag.size()) {
    if (tag[at] != '.') return std::nullopt;
    ++at;
    const std::size_t start = at;
    const auto fraction = digits(tag, &at, 1, 3);
    if (!fraction) return std::nullopt;
    fractionMs = *fraction;
    for (std::size_t n = at - start; n < 3; ++n) fractionMs *= 10;
  }
  if (at != tag.size()) return std::nullopt;
  return (*minutes * 60 + *seconds) * 1000 + fractionMs;
}

bool isTagName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == '_' || c == '-';
  });
}

// A line's text with its word stamps taken out: the words they start, at their bytes.
struct StampedText {
  std::string text;
  std::vector<TimedWord> words;
};

StampedText takeWordStamps(std::string_view rest) {
  StampedText out;
  std::vector<std::pair<std::int64_t, std::size_t>> starts;  // stamp, byte where it stands
  while (!rest.empty()) {
    const std::size_t open = rest.find('<');
    const std::size_t close = open == std::string_view::npos ? open : rest.find('>', open);
    const std::optional<std::int64_t> stampMs =
        close == std::string_view::npos ? std::nullopt : lrcStampMs(rest.substr(open + 1, close - open - 1));
    if (!stampMs) {
      const std::size_t upTo = open == std::string_view::npos ? rest.size() : open + 1;
      out.text += rest.substr(0, upTo);
      rest.remove_prefix(upTo);
      continue;
    }
    out.text += rest.substr(0, open);
    starts.emplace_back(*stampMs, out.text.size());
    rest.remove_prefix(close + 1);
  }
  // The text is trimmed; a word's bytes move with it and never take in the spaces around it.
  const std::string_view whole = out.text;
  const std::string_view kept = trimmed(whole);
  const std::size_t lead = static_cast<std::size_t>(kept.data() - whole.data());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t from = std::clamp(starts[i].second, lead, lead + kept.size()) - lead;
    const std::size_t to =
        (i + 1 < starts.size() ? std::clamp(starts[i + 1].second, lead, lead + kept.size())
                               : lead + kept.size()) - lead;
    const std::string_view word = trimmed(kept.substr(from, to - from));
    if (word.empty()) continue;
    const auto begin = static_cast<std::size_t>(word.data() - kept.data());
    out.words.push_back({starts[i].first, begin, begin + word.size()});
  }
  out.text = std::string(kept);
  return out;
}

TimedText Parser::lrc() {
  struct Stamped {
    std::int64_t stampMs;
    std::string text;
    std::vector<TimedWord> words;  // their stamps moved with this line's stamp
  };
  std::vector<Stamped> stamped;
  std::int64_t offsetMs = 0;
  std::string_view line;
  while (nextLine(&line)) {
    std::string_view rest = trimmed(line);
    if (rest.empty()) continue;
    if (rest.front() != '[') {
      fail("expected a time stamp [mm:ss.xx] or a tag [name:value] at the start, not '" +
           shown(rest) + "'");
      break;
    }
    std::vector<std::int64_t> stamps;
    bool tagLine = false;
    while (!rest.empty() && rest.front() == '[') {
      const std::size_t close = rest.find(']');
      if (close == std::string_view::npos) {
        fail("'[' without its ']': '" + shown(rest) + "'");
        break;
      }
      const std::string_view tag = rest.substr(1, close - 1);
      if (const auto stampMs = lrcStampMs(tag)) {
        stamps.push_back(*stampMs);
      } else if (const std::size_t colon = tag.find(':');
                 stamps.empty() && colon != std::string_view::npos && isTagName(tag.substr(0, colon))) {
        tagLine = true;
        if (tag.substr(0, colon) == "offset") {
          std::string_view value = trimmed(tag.substr(colon + 1));
          bool negative = false;
          if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
            negative = value.front() == '-';
            value.remove_prefix(1);
          }
          std::size_t at = 0;
          const auto ms = digits(value, &at, 1, 9);
          if (!ms || at != value.size()) {
            fail("[offset:...] takes milliseconds such as +250 or -100, not '" + shown(tag) + "'");
            break;
          }
          offsetMs = negative ? -*ms : *ms;
        }
        break;  // a tag fills its line
      } else {
        fail("bad time stamp '[" + shown(tag) + "]': [mm:ss], [mm:ss.xx] or [mm:ss.xxx], seconds below 60");
        break;
      }
      rest = rest.substr(close + 1);
    }
    if (!problem_.empty()) break;
    if (tagLine) continue;
    const StampedText text = takeWordStamps(trimmed(rest));
    // A line sung again later ([a][b]) keeps its words' timing from each of its stamps.
    for (const std::int64_t stampMs : stamps) {
      std::vector<TimedWord> words = text.words;
      for (TimedWord& word : words) word.startMs += stampMs - stamps.front();
      stamped.push_back({stampMs, text.text, std::move(words)});
    }
  }
  if (problem_.empty() && stamped.empty()) fail("no time-stamped line in the file");
  if (!problem_.empty()) return result({});

  // A positive offset shows the lyrics earlier.
  for (Stamped& s : stamped) {
    s.stampMs = std::max<std::int64_t>(0, s.stampMs - offsetMs);
    for (TimedWord& word : s.words) word.startMs = std::max<std::int64_t>(0, word.startMs - offsetMs);
  }
  std::stable_sort(stamped.begin(), stamped.end(),
                   [](const Stamped& a, const Stamped& b) { return a.stampMs < b.stampMs; });
  std::vector<TimedLine> lines;
  for (std::size_t i = 0; i < stamped.size(); ++i) {
    if (stamped[i].text.empty()) continue;
    std::int64_t endMs = kUntilTrackEndMs;
    for (std::size_t j = i + 1; j < stamped.size(); ++j) {
      if (stamped[j].stampMs > stamped[i].stampMs) {
        endMs = stamped[j].stampMs;
        break;
      }
    }
    lines.push_back(
        {stamped[i].stampMs, endMs, std::move(stamped[i].text), std::move(stamped[i].words)});
  }
  if (lines.empty()) fail("no time-stamped line with text in the file");
  return result(std::move(lines));
}

// "hh:mm:ss,mmm" (or with '.') at *at.
std::optional<std::int64_t> srtTimeMs(std::string_view text, std::size_t* at) {
  const auto hours = digits(text, at, 1, kMaxLeadingDigits);
  if (!hours || *at >= text.size() || text[*at] != ':') return std::nullopt;
  ++*at;
  const auto minutes = digits(text, at, 2, 2);
  if (!minutes || *minutes > 59 || *at >= text.size() || text[*at] != ':') return std::nullopt;
  ++*at;
  const auto seconds = digits(text, at, 2, 2);
  if (!seconds || *seconds > 59 || *at >= text.size() || (text[*at] != ',' && text[*at] != '.')) {
    return std::nullopt;
  }
  ++*at;
  const auto ms = digits(text, at, 3, 3);
  if (!ms) return std::nullopt;
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 1000 + *ms;
}

TimedText Parser::srt() {
  std::vector<TimedLine> lines;
  enum class Expect { kNumber, kTiming, kText } expect = Expect::kNumber;
  TimedLine cue;
  std::string_view line;
  while (nextLine(&line)) {
    const std::string_view content = trimmed(line);
    if (expect == Expect::kNumber) {
      if (content.empty()) continue;
      std::size_t at = 0;
      if (!digits(content, &at, 1, 9) || at != content.size()) {
        fail("expected a cue's number, not '" + shown(content) + "'");
        break;
      }
      expect = Expect::kTiming;
    } else if (expect == Expect::kTiming) {
      std::size_t at = 0;
      const auto startMs = srtTimeMs(content, &at);
      const std::string_view arrow = " --> ";
      std::optional<std::int64_t> endMs;
      if (startMs && content.substr(at, arrow.size()) == arrow) {
        at += arrow.size();
        endMs = srtTimeMs(content, &at);
      }
      if (!endMs || at != content.size()) {
        fail("expected the cue's times 'hh:mm:ss,mmm --> hh:mm:ss,mmm', not '" + shown(content) +
             "'");
        break;
      }
      if (*endMs <= *startMs) {
        fail("the cue ends (" + std::to_string(*endMs) + " ms) before it starts (" +
             std::to_string(*startMs) + " ms)");
        break;
      }
      cue = TimedLine{*startMs, *endMs, {}, {}};
      expect = Expect::kText;
    } else if (content.empty()) {
      if (!cue.text.empty()) lines.push_back(std::move(cue));
      cue = TimedLine{};
      expect = Expect::kNumber;
    } else {
      if (!cue.text.empty()) cue.text += '\n';
      cue.text += content;
    }
  }
  if (problem_.empty() && expect == Expect::kTiming) fail("the file ends before the cue's times");
  if (problem_.empty() && !cue.text.empty()) lines.push_back(std::move(cue));
  if (problem_.empty() && lines.empty()) fail("no cue with text in the file");
  return result(std::move(lines));
}

}  // namespace

TimedText parseTimedText(std::string_view text, TimedTextFormat format,
                         const std::string& fileName) {
  Parser parser(text, fileName);
  return format == TimedTextFormat::kLrc ? parser.lrc() : parser.srt();
}

}  // namespace lyrics
