#pragma once
// The look's options that both programs take on their command line, over the settings file's
// keys of the same meaning: one table, so that ringbeat and ringbeat-render read them alike.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "look/settings.h"

namespace look {

struct LookOptions {
  std::optional<float> span;  // --scale F, as [look] scale
  std::optional<render::Gradient> gradient;  // --gradient WORD, as [look] gradient
  std::optional<float> glow;                 // --glow GAIN, as [look] glow
  std::optional<float> glowRadius;           // --glow-radius PX, as [look] glow-radius
  std::optional<bool> autoGain;              // --gain auto|off, as [look] gain
  // --colour NAME=#RRGGBB, as [colours] NAME (kColourKeys' order); the last given counts.
  std::array<std::optional<render::Rgba>, kColourKeyCount> colours;
  // --figure NAME=true|false, as [figures] NAME (kFigureKeys' order); the last given counts.
  std::array<std::optional<bool>, kFigureKeyCount> figures;

  // The options given, over settings' keys.
  void applyTo(Settings& settings) const;
};

// true for the names of these options (each takes a value: "--scale 0.8" or "--scale=0.8").
bool isLookOption(std::string_view name);

// The option's value read into *options (name is one isLookOption names); false with *message
// set to a one-line usage mistake. Pure.
bool readLookOption(std::string_view name, std::string_view value, LookOptions* options,
                    std::string* message);

// Their lines for --help, the descriptions from column 19 (ringbeat-render's) or 25
// (ringbeat's).
std::string lookOptionsHelp(std::size_t column);

}  // namespace look
