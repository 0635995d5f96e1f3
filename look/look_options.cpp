#include "look/look_options.h"

namespace look {

void LookOptions::applyTo(Settings& settings) const {
  if (span) settings.span = span;
  if (gradient) settings.gradient = gradient;
}

bool isLookOption(std::string_view name) { return name == "--scale" || name == "--gradient"; }

bool readLookOption(std::string_view name, std::string_view value, LookOptions* options,
                    std::string* message) {
  if (name == "--scale") {
    options->span = parseSpan(value);
    if (!options->span) {
      *message = "--scale takes a fraction of the frame's shorter side, 0.1 to 0.95 (0: the "
                 "original size), not '" + std::string(value) + "'";
      return false;
    }
  }
  if (name == "--gradient") {
    options->gradient = parseGradient(value);
    if (!options->gradient) {
      *message = "--gradient takes none, along, across or both, not '" + std::string(value) + "'";
      return false;
    }
  }
  return true;
}

std::string lookOptionsHelp(std::size_t column) {
  const auto option = [column](std::string name, const char* first, const char* rest) {
    name = "  " + name;
    name.resize(column, ' ');
    return name + first + "\n" + std::string(column, ' ') + rest + "\n";
  };
  return option("--scale F", "the figures span the fraction F of the frame's shorter side,",
                "0.1 to 0.95 (0: the original size), as [look] scale") +
         option("--gradient WORD", "the rings' colours: none, along (base to tip), across (the",
                "bands blended) or both, as [look] gradient");
}

}  // namespace look
