#include "look/colour_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace look {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Round half up, as the byte is written.
unsigned byteOf(double component) {
  return static_cast<unsigned>(std::floor(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5));
}

}  // namespace

float componentFromByte(unsigned byte) {
  const double exact = byte / 255.0;
  for (double scale : {10.0, 100.0, 1000.0}) {
    const double decimal = std::round(exact * scale) / scale;
    const auto candidate = static_cast<float>(decimal);
    if (byteOf(candidate) == byte) return candidate;
  }
  return static_cast<float>(exact);  // not reached: three digits always land within the byte
}

unsigned byteFromComponent(float component) { return byteOf(component); }

std::optional<render::Rgba> parseColour(std::string_view text, bool allowAlpha) {
  if (text.size() != 7 && !(allowAlpha && text.size() == 9)) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  unsigned bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 1; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i / 2] = static_cast<unsigned>(high * 16 + low);
  }
  return render::Rgba{componentFromByte(bytes[0]), componentFromByte(bytes[1]),
                      componentFromByte(bytes[2]), componentFromByte(bytes[3])};
}

std::string colourText(const render::Rgba& colour) {
  char text[10];
  const unsigned alpha = byteFromComponent(colour.alpha);
  if (alpha == 255) {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byteFromComponent(colour.red),
                  byteFromComponent(colour.green), byteFromComponent(colour.blue));
  } else {
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byteFromComponent(colour.red),
                  byteFromComponent(colour.green), byteFromComponent(colour.blue), alpha);
  }
  return text;
}

}  // namespace look
