#include "look/settings.h"

#include <cstdio>

#include "look/colour_text.h"

namespace look {

render::Look lookFor(const Settings& settings, const Theme& theme) {
  render::Look look = theme.look;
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
  text += "theme=" + std::string(theme->name) + "\n\n";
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
  return text;
}

std::string defaultSettingsText() { return settingsText(Settings{}); }

}  // namespace look
