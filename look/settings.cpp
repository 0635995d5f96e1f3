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

std::string defaultSettingsText() {
  const render::Look defaults;
  std::string text =
      "# ringbeat's settings, read by ringbeat and ringbeat-render from\n"
      "# $XDG_CONFIG_HOME/ringbeat/ringbeat.conf (~/.config/ringbeat/ringbeat.conf), or the\n"
      "# file --config names. This file gives the default picture. A key set here wins over the\n"
      "# theme's value; the command line wins over this file. Remove a leading # to set a key.\n"
      "\n"
      "[look]\n"
      "# The colours to start from: ";
  text += themeNames();
  text += " (ringbeat --themes).\n";
  text += "theme=" + std::string(kDefaultTheme) + "\n\n";
  text += "[figures]\n# Which figures are drawn: true or false.\n";
  for (const FigureKey& key : kFigureKeys) {
    text += "# " + std::string(key.meaning) + "\n#" + key.name + "=" +
            (defaults.*key.member ? "true" : "false") + "\n";
  }
  text += "\n[colours]\n# #RRGGBB, or #RRGGBBAA with an alpha (seen in a transparent video only).\n";
  for (const ColourKey& key : kColourKeys) {
    text += "# " + std::string(key.meaning) + "\n#" + key.name + "=" +
            colourText(defaults.*key.member) + "\n";
  }
  char width[32];
  std::snprintf(width, sizeof width, "%g", static_cast<double>(kDefaultLineWidthPx));
  text += "\n[video]\n# ringbeat-render only.\n"
          "# The figures' line width in pixels at 720p, 1 to 16, growing with the frame.\n"
          "#line-width=";
  text += width;
  text += "\n# A PNG or JPEG image under the figures, scaled to cover the frame, or transparent\n"
          "# (alpha 0 around the figures; .webm and .mov only).\n"
          "#background=/path/to/picture.png\n";
  return text;
}

}  // namespace look
