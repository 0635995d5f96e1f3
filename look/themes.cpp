#include "look/themes.h"

#include <string>
#include <vector>

#include "look/colour_text.h"

namespace look {
namespace {

render::Rgba rgb(unsigned hex) {
  return {componentFromByte((hex >> 16) & 0xff), componentFromByte((hex >> 8) & 0xff),
          componentFromByte(hex & 0xff), 1.0f};
}

// background; ring 1 low, middle, high; ring 2 low, middle, high; pulse; triangle base, sides.
render::Look colours(unsigned background, unsigned ring1Low, unsigned ring1Middle,
                     unsigned ring1High, unsigned ring2Low, unsigned ring2Middle,
                     unsigned ring2High, unsigned pulse, unsigned triangleBase,
                     unsigned triangleSides) {
  render::Look look;
  look.background = rgb(background);
  look.ring1Low = rgb(ring1Low);
  look.ring1Middle = rgb(ring1Middle);
  look.ring1High = rgb(ring1High);
  look.ring2Low = rgb(ring2Low);
  look.ring2Middle = rgb(ring2Middle);
  look.ring2High = rgb(ring2High);
  look.pulse = rgb(pulse);
  look.triangleBase = rgb(triangleBase);
  look.triangleSides = rgb(triangleSides);
  return look;
}

// The title's letters and their outline: a colour of the theme and one that stands out
// against it whatever lies under the text.
render::Look withTitle(render::Look look, unsigned title, unsigned outline) {
  look.title = rgb(title);
  look.titleOutline = rgb(outline);
  return look;
}

// The newer looks: smooth colours, light about the lines, figures sized to the frame.
render::Look withEffects(render::Look look, render::Gradient gradient, unsigned ring1Tip,
                         unsigned ring2Tip, float glow, float glowRadius, float span) {
  look.gradient = gradient;
  look.ring1Tip = rgb(ring1Tip);
  look.ring2Tip = rgb(ring2Tip);
  look.glow = glow;
  look.glowRadius = glowRadius;
  look.span = span;
  look.autoGain = true;
  return look;
}

render::Look glowing(render::Look look, float glow, float glowRadius) {
  look.glow = glow;
  look.glowRadius = glowRadius;
  return look;
}

std::vector<Theme> makeThemes() {
  return {
      // The design's colours exactly as the figures always drew them.
      {"classic", "the original picture: red and blue bands in orange rings on black",
       render::Look{}},
      {"ember", "embers: reds and yellows on a dark brown",
       withTitle(colours(0x140804, 0xFF3B00, 0xFF7A1A, 0xE0A030, 0xFF2A2A, 0xFF7A1A,
                         0xE0A030, 0xFFE066, 0xFFD000, 0xFF5500),
                 0xFFE066, 0x140804)},
      {"ocean", "the sea: blues and teals on deep navy",
       withTitle(colours(0x020A1A, 0x00C8FF, 0x1E90C8, 0x2060A0, 0x40E0D0, 0x1E90C8,
                         0x2060A0, 0xA0F0FF, 0xFFFFFF, 0x40E0D0),
                 0xA0F0FF, 0x020A1A)},
      {"forest", "the woods: greens and moss on a dark green",
       withTitle(colours(0x06140A, 0xB0E040, 0x60B040, 0x2E8040, 0xE0D060, 0x60B040,
                         0x2E8040, 0xD0FF80, 0xF0E0A0, 0x80C050),
                 0xF0E0A0, 0x06140A)},
      {"neon", "neon signs: cyan, magenta and yellow on black, glowing",
       glowing(withTitle(colours(0x000000, 0xFF00C8, 0xFFFF00, 0x00FFFF, 0x00FF60, 0xFFFF00,
                         0x00FFFF, 0xFF00FF, 0xFFFFFF, 0xFFFF00),
                 0xFFFFFF, 0xC000A0), 1.0f, 12.0f)},
      {"mono", "black and white: greys on black",
       withTitle(colours(0x000000, 0xFFFFFF, 0xB0B0B0, 0x707070, 0xFFFFFF, 0xB0B0B0,
                         0x707070, 0xFFFFFF, 0xFFFFFF, 0xB0B0B0),
                 0xFFFFFF, 0x000000)},
      {"paper", "ink on paper: dark lines on off-white, for print and bright rooms",
       withTitle(colours(0xF4F0E6, 0xB02020, 0x205080, 0x303030, 0x2040B0, 0x205080,
                         0x303030, 0xC02080, 0x2030A0, 0x802080),
                 0x2030A0, 0xF4F0E6)},
      {"aurora", "northern lights: greens, teals and violet blended, glowing, on a night sky",
       withEffects(withTitle(colours(0x03061A, 0x30FF90, 0x20C0C0, 0x8050FF, 0x60FFB0, 0x20C0C0,
                                     0x8050FF, 0xC0FFE0, 0xFFFFFF, 0x60FFB0),
                             0xE0FFF0, 0x03061A),
                   render::Gradient::kBoth, 0xF0FFFF, 0xFFC0FF, 0.9f, 16.0f, 0.85f)},
      {"sunset", "dusk: red and orange lines burning yellow at the tips, on deep purple",
       withEffects(withTitle(colours(0x1A0620, 0xFF3060, 0xFF7030, 0xFF9040, 0xFF5080, 0xFF7030,
                                     0xFF9040, 0xFFC060, 0xFFE0A0, 0xFF6090),
                             0xFFE0A0, 0x1A0620),
                   render::Gradient::kAlong, 0xFFF080, 0xFFF080, 0.6f, 10.0f, 0.9f)},
      {"studio", "clean and bold for phones: white and sky blue on charcoal, figures sized to the frame",
       withEffects(withTitle(colours(0x16181C, 0xFFFFFF, 0x9FD0FF, 0x4A90E2, 0xFFFFFF, 0x9FD0FF,
                                     0x4A90E2, 0xFFFFFF, 0xFFFFFF, 0x9FD0FF),
                             0xFFFFFF, 0x000000),
                   render::Gradient::kAcross, 0xFFFFFF, 0xFFFFFF, 0.0f, 12.0f, 0.8f)},
  };
}

}  // namespace

std::span<const Theme> themes() {
  static const std::vector<Theme> all = makeThemes();
  return all;
}

const Theme* findTheme(std::string_view name) {
  for (const Theme& theme : themes()) {
    if (name == theme.name) return &theme;
  }
  return nullptr;
}

std::string_view themeNames() {
  static const std::string names = [] {
    std::string text;
    for (const Theme& theme : themes()) text += (text.empty() ? "" : ", ") + std::string(theme.name);
    return text;
  }();
  return names;
}

std::string themeListing() {
  std::string text;
  for (const Theme& theme : themes()) text += std::string(theme.name) + "\t" + theme.summary + "\n";
  return text;
}

}  // namespace look
