// libFuzzer target: the settings file's parser fed any bytes. Checks that every problem is one
// line naming the file, that a key it keeps holds a value the programs can use (a known theme,
// a width in range, colours within 0..1 that print and read back unchanged), and that a file
// with no problems gives a look.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "look/colour_text.h"
#include "look/settings.h"
#include "look/settings_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool inRange(const render::Rgba& c) {
  for (const float v : {c.red, c.green, c.blue, c.alpha}) {
    if (!(v >= 0.0f && v <= 1.0f)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const look::SettingsRead read = look::parseSettings(text, "fuzz.conf");
  for (const std::string& problem : read.problems) {
    FUZZ_CHECK(problem.rfind("fuzz.conf", 0) == 0, "problem not naming the file: %s", problem.c_str());
    FUZZ_CHECK(problem.find('\n') == std::string::npos, "problem of several lines: %s",
               problem.c_str());
  }
  const look::Settings& settings = read.settings;
  FUZZ_CHECK(look::findTheme(settings.theme) != nullptr, "unknown theme kept: %s",
             settings.theme.c_str());
  if (settings.lineWidthPx) {
    FUZZ_CHECK(*settings.lineWidthPx >= look::kMinLineWidthPx &&
                   *settings.lineWidthPx <= look::kMaxLineWidthPx,
               "line width %f kept", static_cast<double>(*settings.lineWidthPx));
  }
  if (settings.background) FUZZ_CHECK(!settings.background->empty(), "an empty background kept");
  for (const auto& colour : settings.colours) {
    if (!colour) continue;
    FUZZ_CHECK(inRange(*colour), "colour out of 0..1");
    const auto again = look::parseColour(look::colourText(*colour));
    FUZZ_CHECK(again && *again == *colour, "colour %s does not read back",
               look::colourText(*colour).c_str());
  }
  const render::Look look = look::lookFor(settings);
  FUZZ_CHECK(inRange(look.background) && inRange(look.pulse), "look out of range");
  return 0;
}
