#include "look/look_options.h"

#include "look/colour_text.h"

namespace look {

void LookOptions::applyTo(Settings& settings) const {
  if (span) settings.span = span;
  if (gradient) settings.gradient = gradient;
  if (glow) settings.glow = glow;
  if (glowRadius) settings.glowRadius = glowRadius;
  if (autoGain) settings.autoGain = autoGain;
  for (std::size_t i = 0; i < kColourKeyCount; ++i) {
    if (colours[i]) settings.colours[i] = colours[i];
  }
  for (std::size_t i = 0; i < kFigureKeyCount; ++i) {
    if (figures[i]) settings.figures[i] = figures[i];
  }
}

bool isLookOption(std::string_view name) {
  return name == "--scale" || name == "--gradient" || name == "--glow" ||
         name == "--glow-radius" || name == "--gain" || name == "--colour" || name == "--figure";
}

namespace {

bool readColourOption(std::string_view value, LookOptions* options, std::string* message) {
  const std::size_t equals = value.find('=');
  const std::string_view key = value.substr(0, equals);
  for (std::size_t i = 0; i < kColourKeyCount; ++i) {
    if (key != kColourKeys[i].name) continue;
    const std::optional<render::Rgba> colour =
        equals == std::string_view::npos ? std::nullopt : parseColour(value.substr(equals + 1));
    if (!colour) {
      *message = "--colour " + std::string(key) + "= takes #RRGGBB or #RRGGBBAA, not '" +
                 std::string(equals == std::string_view::npos ? "" : value.substr(equals + 1)) + "'";
      return false;
    }
    options->colours[i] = colour;
    return true;
  }
  std::string names;
  for (const ColourKey& known : kColourKeys) names += std::string(names.empty() ? "" : ", ") + known.name;
  *message = "--colour takes NAME=#RRGGBB with a NAME of [colours] (" + names + "), not '" +
             std::string(value) + "'";
  return false;
}

bool readFigureOption(std::string_view value, LookOptions* options, std::string* message) {
  const std::size_t equals = value.find('=');
  const std::string_view key = value.substr(0, equals);
  const std::string_view word = equals == std::string_view::npos ? "" : value.substr(equals + 1);
  for (std::size_t i = 0; i < kFigureKeyCount; ++i) {
    if (key != kFigureKeys[i].name) continue;
    if (word != "true" && word != "false") {
      *message = "--figure " + std::string(key) + "= takes true or false, not '" + std::string(word) + "'";
      return false;
    }
    options->figures[i] = word == "true";
    return true;
  }
  *message = "--figure takes NAME=true|false with a NAME of [figures] (rings, pulse, triangle), "
             "not '" + std::string(value) + "'";
  return false;
}

}  // namespace

bool readLookOption(std::string_view name, std::string_view value, LookOptions* options,
                    std::string* message) {
  const std::string shown(value);
  if (name == "--scale") {
    options->span = parseSpan(value);
    if (!options->span) {
      *message = "--scale takes a fraction of the frame's shorter side, 0.1 to 0.95 (0: the "
                 "original size), not '" + shown + "'";
      return false;
    }
  }
  if (name == "--gradient") {
    options->gradient = parseGradient(value);
    if (!options->gradient) {
      *message = "--gradient takes none, along, across or both, not '" + shown + "'";
      return false;
    }
  }
  if (name == "--glow") {
    options->glow = parseGlow(value);
    if (!options->glow) return *message = "--glow takes a gain from 0 to 4, not '" + shown + "'", false;
  }
  if (name == "--glow-radius") {
    options->glowRadius = parseGlowRadius(value);
    if (!options->glowRadius) {
      return *message = "--glow-radius takes pixels from 1 to 64, not '" + shown + "'", false;
    }
  }
  if (name == "--gain") {
    options->autoGain = parseGain(value);
    if (!options->autoGain) return *message = "--gain takes auto or off, not '" + shown + "'", false;
  }
  if (name == "--colour") return readColourOption(value, options, message);
  if (name == "--figure") return readFigureOption(value, options, message);
  return true;
}

std::string lookOptionsHelp(std::size_t column) {
  const auto option = [column](std::string name, const char* first, const char* rest) {
    name = "  " + name;
    // A long name takes its own line, the description under it.
    name = name.size() < column ? name + std::string(column - name.size(), ' ')
                                : name + "\n" + std::string(column, ' ');
    return name + first + "\n" + std::string(column, ' ') + rest + "\n";
  };
  return option("--scale F", "the figures span the fraction F of the frame's shorter side,",
                "0.1 to 0.95 (0: the original size), as [look] scale") +
         option("--gradient WORD", "the rings' colours: none, along (base to tip), across (the",
                "bands blended) or both, as [look] gradient") +
         option("--glow GAIN", "a bloom of light about the lines, 0 (none) to 4, as",
                "[look] glow") +
         option("--glow-radius PX", "the bloom's reach in pixels at 720p, 1 to 64, as",
                "[look] glow-radius") +
         option("--gain WORD", "auto levels the figures to the track's loudness, off does not,",
                "as [look] gain") +
         option("--colour NAME=#RRGGBB", "a colour of [colours] (ring1-low, pulse, title, ...),",
                "#RRGGBB or #RRGGBBAA, over the file's and the theme's; repeatable") +
         option("--figure NAME=BOOL", "whether the figure rings, pulse or triangle is drawn,",
                "true or false, as [figures] NAME; repeatable");
}

}  // namespace look
