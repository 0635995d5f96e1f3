#pragma once
// Colours as the settings file writes them: "#RRGGBB", or "#RRGGBBAA" with an alpha.

#include <optional>
#include <string>
#include <string_view>

#include "render/look.h"

namespace look {

// A byte 0..255 as a colour component: the shortest decimal fraction (up to three digits) that
// GL's round-to-nearest turns back into that byte. So the design's own components (0.1, 0.5,
// 0.8, written #1A, #80, #CC) come back as exactly the floats it gives, and a file that writes
// them draws the very same pixels. Pure.
float componentFromByte(unsigned byte);

// The byte a component 0..1 is written as: round(component x 255), clamped. Pure.
unsigned byteFromComponent(float component);

// "#RRGGBB" (alpha 1) or "#RRGGBBAA", hex digits in either case; nothing for anything else
// (no spaces, no names). allowAlpha false refuses the eight-digit form. Pure.
std::optional<render::Rgba> parseColour(std::string_view text, bool allowAlpha = true);

// "#RRGGBB", upper case, with AA appended when the alpha is not 1. Pure.
std::string colourText(const render::Rgba& colour);

}  // namespace look
