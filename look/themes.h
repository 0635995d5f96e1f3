#pragma once
// The built-in themes: named looks. A theme is only settings (the colours of the figures and
// the background); a new one is a new row in themes.cpp and needs no drawing code.

#include <span>
#include <string>
#include <string_view>

#include "render/look.h"

namespace look {

struct Theme {
  const char* name;     // what --theme and the file's theme= take
  const char* summary;  // one line for --themes
  render::Look look;    // every figure drawn
};

// The name of the design's own picture, the default.
inline constexpr std::string_view kDefaultTheme = "classic";

// Every built-in theme, the default first, then in the order the window's t steps through
// them. Any thread (made once).
std::span<const Theme> themes();

// The theme of that name, or nullptr. Any thread.
const Theme* findTheme(std::string_view name);

// "classic, ember, ..." for messages.
std::string_view themeNames();

// What --themes prints: a line a theme, its name, a tab and what it looks like.
std::string themeListing();

}  // namespace look
