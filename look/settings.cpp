#include "look/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "look/colour_text.h"

namespace look {

std::optional<float> parseSpan(std::string_view text) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) return {};
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return {};
  if (value != 0.0 && (value < kMinSpan - 1e-6 || value > render::kMaxSpan + 1e-6)) return {};
  return static_cast<float>(value);
}

namespace {

// A plain decimal ("2", "0.5") within low..high.
std::optional<float> parseDecimal(std::string_view text, double low, double high) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) return {};
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return {};
  if (value < low || value > high) return {};
  return static_cast<float>(value);
}

}  // namespace

std::optional<float> parseGlow(std::string_view text) { return parseDecimal(text, 0.0, kMaxGlow); }

std::optional<float> parseGlowRadius(std::string_view text) {
  return parseDecimal(text, kMinGlowRadius, kMaxGlowRadius);
}

namespace {

constexpr std::pair<const char*, Progress> kProgresses[] = {
    {"none", Progress::kNone},
    {"line", Progress::kLine},
    {"time", Progress::kTime},
    {"both", Progress::kBoth},
};

}  // namespace

std::optional<Progress> parseProgress(std::string_view text) {
  for (const auto& [name, progress] : kProgresses) {
    if (text == name) return progress;
  }
  return {};
}

const char* progressName(Progress progress) {
  for (const auto& [name, each] : kProgresses) {
    if (each == progress) return name;
  }
  return "none";
}

std::optional<bool> parseGain(std::string_view text) {
  if (text == "auto") return true;
  if (text == "off") return false;
  return {};
}

namespace {

constexpr std::pair<const char*, render::Gradient> kGradients[] = {
    {"none", render::Gradient::kNone},
    {"along", render::Gradient::kAlong},
    {"across", render::Gradient::kAcross},
    {"both", render::Gradient::kBoth},
};

}  // namespace

std::optional<render::Gradient> parseGradient(std::string_view text) {
  for (const auto& [name, gradient] : kGradients) {
    if (text == name) return gradient;
  }
  return {};
}

const char* gradientName(render::Gradient gradient) {
  for (const auto& [name, each] : kGradients) {
    if (each == gradient) return name;
  }
  return "none";
}

render::Look lookFor(const Settings& settings, const Theme& theme) {
  render::Look look = theme.look;
  if (settings.span) look.span = *settings.span;
  if (settings.gradient) look.gradient = *settings.gradient;
  if (settings.glow) look.glow = *settings.glow;
  if (settings.autoGain) look.autoGain = *settings.autoGain;
  if (settings.glowRadius) look.glowRadius = *settings.glowRadius;
  if (settings.windowLineWidth) look.windowLineWidth = *settings.windowLineWidth;
  if (settings.windowAntialias) look.windowAntialias = *settings.windowAntialias;
  for (std::size_t i = 0; i < kColourKeyCount; ++i) {
    if (settings.colours[i]) look.*kColourKeys[i].member = *settings.colours[i];
  }
  for (std::size_t i = 0; i < kFigureKeyCount; ++i) {
    if (settings.figures[i]) look.*kFigureKeys[i].member = *settings.figures[i];
  }
  return look;
}

render::Look lookFor(const Settings& settings) {
  const Theme* theme = findTheme(settings.theme);
  return lookFor(settings, theme ? *theme : themes().front());
}

std::vector<render::Look> looksForEveryTheme(const Settings& settings) {
  std::vector<render::Look> looks;
  for (const Theme& theme : themes()) looks.push_back(lookFor(settings, theme));
  return looks;
}

namespace {

// "name=value", commented out unless the settings themselves give the key.
std::string keyLine(const char* name, const std::string& value, bool given) {
  return std::string(given ? "" : "#") + name + "=" + value + "\n";
}

}  // namespace

std::string settingsText(const Settings& settings) {
  const Theme* theme = findTheme(settings.theme);
  if (!theme) theme = &themes().front();
  const render::Look look = lookFor(settings, *theme);
  std::string text =
      "# ringbeat's settings, read by ringbeat and ringbeat-render from\n"
      "# $XDG_CONFIG_HOME/ringbeat/ringbeat.conf (~/.config/ringbeat/ringbeat.conf), or the\n"
      "# file --config names. A key set here wins over the theme's value; the command line\n"
      "# wins over this file. Remove a leading # to set a key; a commented key shows the\n"
      "# theme's value.\n"
      "\n"
      "[look]\n"
      "# The colours to start from: ";
  text += themeNames();
  text += " (ringbeat --themes).\n";
  text += "theme=" + std::string(theme->name) + "\n";
  char span[32];
  std::snprintf(span, sizeof span, "%g", static_cast<double>(look.span));
  text += "# The figures' size: the fraction of the frame's shorter side they span, 0.1 to 0.95\n"
          "# (their lines included, as music usually draws them); 0 is the original size.\n";
  text += keyLine("scale", span, settings.span.has_value());
  text += "# The rings' colours: none (a colour a band, as drawn originally), along (each line\n"
          "# from its band's colour towards [colours] ring1-tip and ring2-tip as it grows),\n"
          "# across (the bands' colours blended into each other), both.\n";
  text += keyLine("gradient", gradientName(look.gradient), settings.gradient.has_value());
  char glow[32];
  std::snprintf(glow, sizeof glow, "%g", static_cast<double>(look.glow));
  char glowRadius[32];
  std::snprintf(glowRadius, sizeof glowRadius, "%g", static_cast<double>(look.glowRadius));
  text += "# ringbeat-render only: a bloom about the lines, light added to what lies under\n"
          "# them: its gain, 0 (none) to 4, and its reach in pixels at 720p, 1 to 64.\n";
  text += keyLine("glow", glow, settings.glow.has_value());
  text += keyLine("glow-radius", glowRadius, settings.glowRadius.has_value());
  text += "# ringbeat-render only: auto levels the figures to the track's loudness (EBU R128,\n"
          "# measured before the render), so a quiet master moves them as a loud one does; off.\n";
  text += keyLine("gain", look.autoGain ? "auto" : "off", settings.autoGain.has_value()) + "\n";
  text += "[figures]\n# Which figures are drawn: true or false.\n";
  for (std::size_t i = 0; i < kFigureKeyCount; ++i) {
    const FigureKey& key = kFigureKeys[i];
    text += "# " + std::string(key.meaning) + "\n" +
            keyLine(key.name, look.*key.member ? "true" : "false", settings.figures[i].has_value());
  }
  text += "\n[colours]\n# #RRGGBB, or #RRGGBBAA with an alpha (seen in a transparent video only).\n";
  for (std::size_t i = 0; i < kColourKeyCount; ++i) {
    const ColourKey& key = kColourKeys[i];
    text += "# " + std::string(key.meaning) + "\n" +
            keyLine(key.name, colourText(look.*key.member), settings.colours[i].has_value());
  }
  char windowWidth[32];
  std::snprintf(windowWidth, sizeof windowWidth, "%g", static_cast<double>(look.windowLineWidth));
  text += "\n[window]\n# ringbeat only: the window's lines in pixels, 1 to 16, and whether their edges\n"
          "# are smoothed (true or false). 1 and false draw the original pixels.\n";
  text += keyLine("line-width", windowWidth, settings.windowLineWidth.has_value());
  text += keyLine("antialias", look.windowAntialias ? "true" : "false",
                  settings.windowAntialias.has_value());
  char width[32];
  std::snprintf(width, sizeof width, "%g",
                static_cast<double>(settings.lineWidthPx.value_or(kDefaultLineWidthPx)));
  text += "\n[video]\n# ringbeat-render only.\n"
          "# The figures' line width in pixels at 720p, 1 to 16, growing with the frame.\n";
  text += keyLine("line-width", width, settings.lineWidthPx.has_value());
  text += "# A PNG or JPEG image under the figures, scaled to cover the frame, or transparent\n"
          "# (alpha 0 around the figures; .webm and .mov only). A relative path is taken from\n"
          "# this file's folder.\n";
  text += keyLine("background", settings.background.value_or("/path/to/picture.png"),
                  settings.background.has_value());
  text += "# A picture round in the middle of the ring: none, embedded (the track's own cover,\n"
          "# when it has one) or a PNG or JPEG image (a relative path from this file's folder).\n";
  text += keyLine("cover", settings.cover.value_or(std::string(kNoCover)), settings.cover.has_value());
  text += "# How far the track has played, at the frame's edge clear of the figures: none, line,\n"
          "# time (elapsed / whole, m:ss) or both, in [colours] title and title-outline.\n";
  text += keyLine("progress", progressName(settings.progress.value_or(Progress::kNone)),
                  settings.progress.has_value());
  return text;
}

std::string defaultSettingsText() { return settingsText(Settings{}); }

}  // namespace look
