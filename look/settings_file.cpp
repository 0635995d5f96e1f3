#include "look/settings_file.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "cli/bounded_file.h"
#include "look/colour_text.h"

namespace look {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct StrvDeleter {
  void operator()(gchar** list) const { g_strfreev(list); }
};
struct StringDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Where each group and key stands in the text (GKeyFile keeps no line numbers).
struct LineMap {
  std::map<std::string, int> groups;                          // first line of each group
  std::map<std::pair<std::string, std::string>, int> keys;    // last line of each key
};

// A line that cannot count, and why; it is blanked before GKeyFile sees the text, so the rest
// of the file still counts.
struct LineProblem {
  int line;
  std::string what;
};

// A value or name as a message shows it: control characters escaped, so that a problem stays
// one line whatever the file holds, and long text cut short.
std::string shown(std::string_view text, std::size_t longest = 60) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > longest) out += "...";
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class Reader {
 public:
  Reader(std::string_view text, std::string fileName) : fileName_(std::move(fileName)) {
    // A byte-order mark, as some editors write one, is no part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text_ = text;
  }

  SettingsRead read() {
    std::vector<std::string> lines = cleanLines();
    std::unique_ptr<GKeyFile, KeyFileDeleter> file;
    // Each line GKeyFile refuses is named and left out, and the rest read again.
    for (std::size_t tries = 0; tries <= lines.size(); ++tries) {
      const std::string text = joined(lines);
      file.reset(g_key_file_new());
      GError* error = nullptr;
      if (g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                    &error)) {
        break;
      }
      const std::string why = shown(error->message, 240);
      g_error_free(error);
      file.reset();
      const int line = firstLineGlibRefuses(lines);
      if (line == 0) {
        problem(0, why);
        return finish();
      }
      problem(line, why);
      lines[static_cast<std::size_t>(line - 1)].clear();
    }
    if (!file) return finish();
    file_ = file.get();
    std::unique_ptr<gchar*, StrvDeleter> groups(g_key_file_get_groups(file_, nullptr));
    for (gchar** group = groups.get(); *group; ++group) readGroup(*group);
    return finish();
  }

 private:
  // The file's lines as GKeyFile is given them: each trimmed (a value's trailing spaces are no
  // part of it), comments blank, and every line that cannot count named and blanked, so line
  // numbers stay the file's. Maps where each group and key stands on the way.
  std::vector<std::string> cleanLines() {
    std::vector<std::string> lines;
    std::string group;
    bool inGroup = false;
    for (std::size_t start = 0; start <= text_.size();) {
      std::size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      const std::string_view raw = text_.substr(start, end - start);
      const bool last = end == text_.size();
      start = end + 1;
      if (last && raw.empty()) break;
      lines.emplace_back();
      const int line = static_cast<int>(lines.size());
      const gchar* bad = nullptr;
      if (!g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), &bad)) {
        problem(line, *bad == '\0' ? "holds a NUL byte" : "is not UTF-8 text");
        continue;
      }
      const std::string_view content = trimmed(raw);
      if (content.empty() || content[0] == '#') continue;
      if (content[0] == '[') {
        if (content.back() != ']' || content.size() < 3) {
          problem(line, kNotALine);
          continue;
        }
        group = std::string(content.substr(1, content.size() - 2));
        inGroup = true;
        if (const auto [at, fresh] = lines_.groups.emplace(group, line); !fresh) {
          problem(line, "[" + shown(group) + "]: a second time (first on line " +
                            std::to_string(at->second) + "); its keys join the first's");
        }
        lines.back() = content;
        continue;
      }
      const std::size_t equals = content.find('=');
      const std::string_view key =
          equals == std::string_view::npos ? std::string_view() : trimmed(content.substr(0, equals));
      if (key.empty()) {
        problem(line, kNotALine);
        continue;
      }
      if (!inGroup) {
        problem(line, "a key before any [group]");
        continue;
      }
      auto [at, fresh] = lines_.keys.emplace(std::pair{group, std::string(key)}, line);
      if (!fresh) {
        problem(line, "[" + shown(group) + "] " + shown(key) + ": a second time (first on line " +
                          std::to_string(at->second) + "); the last one counts");
        lines[static_cast<std::size_t>(at->second - 1)].clear();
        at->second = line;
      }
      lines.back() = std::string(key) + "=" + std::string(trimmed(content.substr(equals + 1)));
    }
    return lines;
  }

  static constexpr const char* kNotALine = "not a [group], a key=value line or a # comment";

  void readGroup(const std::string& group) {
    const bool known = group == "look" || group == "figures" || group == "colours" ||
                       group == "window" || group == "video";
    if (!known) {
      const auto at = lines_.groups.find(group);
      problem(at == lines_.groups.end() ? 0 : at->second,
              "[" + shown(group) + "]: unknown group; the groups are [look], [figures], [colours], "
              "[window] and [video]");
      return;
    }
    std::unique_ptr<gchar*, StrvDeleter> keys(
        g_key_file_get_keys(file_, group.c_str(), nullptr, nullptr));
    for (gchar** key = keys.get(); key && *key; ++key) readKey(group, *key);
  }

  void readKey(const std::string& group, const std::string& key) {
    const auto at = lines_.keys.find({group, key});
    const int line = at == lines_.keys.end() ? 0 : at->second;
    const std::string name = "[" + shown(group) + "] " + shown(key);
    GError* error = nullptr;
    std::unique_ptr<gchar, StringDeleter> raw(
        g_key_file_get_string(file_, group.c_str(), key.c_str(), &error));
    if (!raw) {
      problem(line, name + ": " + (error ? shown(error->message, 240) : "cannot be read"));
      if (error) g_error_free(error);
      return;
    }
    const std::string value = raw.get();
    if (group == "look") return readLookKey(line, name, key, value);
    if (group == "figures") return readFigureKey(line, name, key, value);
    if (group == "colours") return readColourKey(line, name, key, value);
    if (group == "window") return readWindowKey(line, name, key, value);
    readVideoKey(line, name, key, value);
  }

  void readLookKey(int line, const std::string& name, const std::string& key,
                   const std::string& value) {
    if (key == "scale") {
      if (const auto span = parseSpan(value)) {
        settings_.span = *span;
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is not a span: 0.1 to 0.95, or 0");
    }
    if (key == "glow" || key == "glow-radius") {
      const bool radius = key == "glow-radius";
      const std::optional<float> number = radius ? parseGlowRadius(value) : parseGlow(value);
      if (!number) {
        return problem(line, name + ": '" + shown(value) + "' is not a number from " +
                                 (radius ? "1 to 64" : "0 to 4"));
      }
      (radius ? settings_.glowRadius : settings_.glow) = *number;
      return;
    }
    if (key == "gain") {
      if (const auto gain = parseGain(value)) {
        settings_.autoGain = *gain;
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is neither auto nor off");
    }
    if (key == "gradient") {
      if (const auto gradient = parseGradient(value)) {
        settings_.gradient = *gradient;
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is not none, along, across or both");
    }
    if (key != "theme") {
      return problem(line, name + ": unknown key; [look] has theme, scale, gradient, glow, "
                                 "glow-radius and gain");
    }
    if (!findTheme(value)) {
      return problem(line, name + ": '" + shown(value) + "' is not a theme; the themes are " +
                               std::string(themeNames()));
    }
    settings_.theme = value;
  }

  void readFigureKey(int line, const std::string& name, const std::string& key,
                     const std::string& value) {
    for (std::size_t i = 0; i < kFigureKeyCount; ++i) {
      if (key != kFigureKeys[i].name) continue;
      if (value == "true" || value == "false") {
        settings_.figures[i] = value == "true";
      } else {
        problem(line, name + ": '" + shown(value) + "' is neither true nor false");
      }
      return;
    }
    problem(line, name + ": unknown key; [figures] has rings, pulse and triangle");
  }

  void readColourKey(int line, const std::string& name, const std::string& key,
                     const std::string& value) {
    for (std::size_t i = 0; i < kColourKeyCount; ++i) {
      if (key != kColourKeys[i].name) continue;
      if (const auto colour = parseColour(value)) {
        settings_.colours[i] = *colour;
      } else {
        problem(line, name + ": '" + shown(value) + "' is not a colour: #RRGGBB or #RRGGBBAA");
      }
      return;
    }
    std::string names;
    for (const ColourKey& known : kColourKeys) names += std::string(names.empty() ? "" : ", ") + known.name;
    problem(line, name + ": unknown key; [colours] has " + names);
  }

  void readWindowKey(int line, const std::string& name, const std::string& key,
                     const std::string& value) {
    if (key == "line-width") {
      if (const auto width = lineWidth(value)) {
        settings_.windowLineWidth = *width;
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is not a width from 1 to 16 pixels");
    }
    if (key == "antialias") {
      if (value == "true" || value == "false") {
        settings_.windowAntialias = value == "true";
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is neither true nor false");
    }
    problem(line, name + ": unknown key; [window] has line-width and antialias");
  }

  // A line width in pixels, kMinLineWidthPx..kMaxLineWidthPx.
  static std::optional<float> lineWidth(const std::string& value) {
    char* end = nullptr;
    const double width = std::strtod(value.c_str(), &end);
    const bool number = !value.empty() && end == value.c_str() + value.size() &&
                        value.find_first_not_of("0123456789.") == std::string::npos;
    if (!number || !std::isfinite(width) || width < kMinLineWidthPx || width > kMaxLineWidthPx) {
      return {};
    }
    return static_cast<float>(width);
  }

  void readVideoKey(int line, const std::string& name, const std::string& key,
                    const std::string& value) {
    if (key == "line-width") {
      char* end = nullptr;
      const double width = std::strtod(value.c_str(), &end);
      const bool number = !value.empty() && end == value.c_str() + value.size() &&
                          value.find_first_not_of("0123456789.") == std::string::npos;
      if (!number || !std::isfinite(width) || width < kMinLineWidthPx || width > kMaxLineWidthPx) {
        return problem(line, name + ": '" + shown(value) + "' is not a width from 1 to 16 pixels");
      }
      settings_.lineWidthPx = static_cast<float>(width);
      return;
    }
    if (key == "background") {
      if (value.empty()) return problem(line, name + ": needs an image file");
      // A relative path is the settings file's neighbour, wherever the program was started.
      settings_.background =
          value == kTransparentBackground
              ? value
              : (std::filesystem::path(fileName_).parent_path() / value).string();
      settings_.backgroundKey = fileName_ + ":" + std::to_string(line) + ": " + name;
      return;
    }
    if (key == "cover") {
      if (value.empty()) return problem(line, name + ": needs none, embedded or an image file");
      settings_.cover = value == kNoCover || value == kEmbeddedCover
                            ? value
                            : (std::filesystem::path(fileName_).parent_path() / value).string();
      settings_.coverKey = fileName_ + ":" + std::to_string(line) + ": " + name;
      return;
    }
    if (key == "progress") {
      if (const auto progress = parseProgress(value)) {
        settings_.progress = *progress;
        return;
      }
      return problem(line, name + ": '" + shown(value) + "' is not none, line, time or both");
    }
    problem(line, name + ": unknown key; [video] has line-width, background, cover and progress");
  }

  // GKeyFile names no line: the shortest run of whole lines from the top that it refuses ends
  // on the culprit (every line is parsed on its own, so a refused run stays refused as it
  // grows). A handful of parses, only for a file already refused. 0 when the whole is not
  // refused after all.
  static int firstLineGlibRefuses(const std::vector<std::string>& lines) {
    auto refused = [&lines](std::size_t count) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\n";
      std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
      return !g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                        nullptr);
    };
    std::size_t low = 1;
    std::size_t high = lines.size();
    if (high == 0 || !refused(high)) return 0;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (refused(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return static_cast<int>(low);
  }

  void problem(int line, std::string what) {
    const std::string where =
        line > 0 ? fileName_ + ":" + std::to_string(line) + ": " : fileName_ + ": ";
    problems_.emplace_back(line, where + what);
  }

  SettingsRead finish() {
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    SettingsRead result{settings_, {}};
    for (auto& [line, text] : problems_) result.problems.push_back(std::move(text));
    return result;
  }

  std::string_view text_;
  std::string fileName_;
  LineMap lines_;
  GKeyFile* file_ = nullptr;
  Settings settings_;
  std::vector<std::pair<int, std::string>> problems_;
};

SettingsRead failed(const std::string& text) { return {Settings{}, {text}}; }

}  // namespace

SettingsRead parseSettings(std::string_view text, const std::string& fileName) {
  return Reader(text, fileName).read();
}

SettingsRead readSettingsFile(const std::filesystem::path& path, bool missingIsFine) {
  const std::string name = path.string();
  const cli::BoundedFile file = cli::readBoundedFile(path, kMaxSettingsBytes);
  if (file.failure == cli::BoundedFile::Failure::kMissing && missingIsFine) return {};
  if (file.failure != cli::BoundedFile::Failure::kNone) {
    return failed(name + ": " +
                  cli::failureText(file, "is larger than 64 KiB; a settings file is a few lines"));
  }
  return parseSettings(file.text, name);
}

SettingsRead loadSettings(const std::optional<std::filesystem::path>& configFile, bool noConfig,
                          const std::optional<std::filesystem::path>& defaultPath) {
  if (noConfig) return {};
  if (configFile) return readSettingsFile(*configFile, false);
  if (defaultPath) return readSettingsFile(*defaultPath, true);
  return {};
}

}  // namespace look
