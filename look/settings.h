#pragma once
// The settings both programs read: the theme, each figure's colours over it, which figures are
// drawn, and the video's line width and background. The file (look/settings_file.h) and the
// command line fill a Settings; lookFor turns it into the figures' render::Look.
//
// The file's keys, by group (every key optional; a key given wins over the theme's value):
//   [look]     theme            one of look::themes() (default classic)
//              scale            the figures' span of the frame's shorter side, 0.1 to 0.95;
//                               0: the design's size
//              gradient         none, along (base to tip), across (the bands blended), both
//              glow, glow-radius  the video's bloom: gain 0..4 (0: none), pixels at 720p
//              gain             auto (a video's figures levelled to its loudness) or off
//   [figures]  rings, pulse, triangle            true or false: whether it is drawn
//   [colours]  background, ring1-low, ring1-middle, ring1-high, ring2-low, ring2-middle,
//              ring2-high, pulse, triangle-base, triangle-sides, title, title-outline
//              #RRGGBB or #RRGGBBAA
//   [window]   line-width       the window's lines in pixels, 1 to 16 (ringbeat only)
//              antialias        true or false: their edges smoothed
//   [video]    line-width       pixels at 720p, 1 to 16 (ringbeat-render only)
//              background       a PNG or JPEG image under the figures, or "transparent"
//                               (ringbeat-render only)
//              cover            none, embedded (the track's own picture) or a PNG or JPEG
//                               image, round in the ring's middle (ringbeat-render only)
//              progress         none, line, time or both: how far the track has played
//                               (ringbeat-render only)

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "look/themes.h"
#include "render/look.h"

namespace look {

struct ColourKey {
  const char* name;                     // the key in [colours]
  render::Rgba render::Look::*member;   // what it sets
  const char* meaning;                  // a comment line for the printed file and the manuals
};

struct FigureKey {
  const char* name;             // the key in [figures]
  bool render::Look::*member;
  const char* meaning;
};

inline constexpr ColourKey kColourKeys[] = {
    {"background", &render::Look::background, "the background"},
    {"ring1-low", &render::Look::ring1Low, "ring 1 (the left swing), its lines 0-99"},
    {"ring1-middle", &render::Look::ring1Middle, "ring 1, lines 100-199"},
    {"ring1-high", &render::Look::ring1High, "ring 1, lines 200-1023"},
    {"ring2-low", &render::Look::ring2Low, "ring 2 (the right swing), its lines 0-99"},
    {"ring2-middle", &render::Look::ring2Middle, "ring 2, lines 100-199"},
    {"ring2-high", &render::Look::ring2High, "ring 2, lines 200-1023"},
    {"ring1-tip", &render::Look::ring1Tip, "ring 1's long lines' tips, with [look] gradient along"},
    {"ring2-tip", &render::Look::ring2Tip, "ring 2's long lines' tips, with [look] gradient along"},
    {"pulse", &render::Look::pulse, "the pulse circle's spokes"},
    {"triangle-base", &render::Look::triangleBase, "the triangle's line on the horizontal axis"},
    {"triangle-sides", &render::Look::triangleSides, "the triangle's two other lines"},
    {"title", &render::Look::title, "a video's title and artist (ringbeat-render only)"},
    {"title-outline", &render::Look::titleOutline, "the outline around their letters"},
};
inline constexpr std::size_t kColourKeyCount = std::size(kColourKeys);

inline constexpr FigureKey kFigureKeys[] = {
    {"rings", &render::Look::drawRings, "the two spectrum rings"},
    {"pulse", &render::Look::drawPulse, "the pulse circle"},
    {"triangle", &render::Look::drawTriangle, "the turning triangle"},
};
inline constexpr std::size_t kFigureKeyCount = std::size(kFigureKeys);

// The video's line width, pixels at 720p (ringbeat-render's --line-width).
inline constexpr float kMinLineWidthPx = 1.0f;
inline constexpr float kMaxLineWidthPx = 16.0f;
inline constexpr float kDefaultLineWidthPx = 4.0f;

// The [video] background that asks for alpha 0 around the figures.
inline constexpr std::string_view kTransparentBackground = "transparent";

// The figures' span ([look] scale, --scale): 0 (the design's size) or kMinSpan..render::kMaxSpan
// of the frame's shorter side.
inline constexpr float kMinSpan = 0.1f;

// [look] glow: the bloom's gain, 0 (none) to kMaxGlow; glow-radius: its reach in pixels at 720p.
inline constexpr float kMaxGlow = 4.0f;
inline constexpr float kMinGlowRadius = 1.0f;
inline constexpr float kMaxGlowRadius = 64.0f;

// [look] gradient's words: none, along, across, both.
std::optional<render::Gradient> parseGradient(std::string_view text);
const char* gradientName(render::Gradient gradient);

// "0.8" as a span, or nothing when the text is no number in that range. Pure.
std::optional<float> parseSpan(std::string_view text);

// [video] cover's words besides an image's path.
inline constexpr std::string_view kNoCover = "none";
inline constexpr std::string_view kEmbeddedCover = "embedded";

// [video] progress: how a video shows how far its track has played.
enum class Progress : unsigned char {
  kNone,
  kLine,  // a line filling from left to right
  kTime,  // the elapsed and the whole time, m:ss
  kBoth,
};
std::optional<Progress> parseProgress(std::string_view text);
const char* progressName(Progress progress);

// [look] glow's gain (0..kMaxGlow) and glow-radius (kMinGlowRadius..kMaxGlowRadius) as the
// file and the options take them: plain decimals; nothing for anything else. Pure.
std::optional<float> parseGlow(std::string_view text);
std::optional<float> parseGlowRadius(std::string_view text);

// [look] gain's words: auto (true) and off (false). Pure.
std::optional<bool> parseGain(std::string_view text);

struct Settings {
  std::string theme{kDefaultTheme};  // a name findTheme knows
  // The keys given, by kColourKeys' and kFigureKeys' order; empty: the theme's.
  std::array<std::optional<render::Rgba>, kColourKeyCount> colours;
  std::array<std::optional<bool>, kFigureKeyCount> figures;
  std::optional<float> span;              // [look] scale, as parseSpan gives it
  std::optional<render::Gradient> gradient;  // [look] gradient
  std::optional<bool> autoGain;              // [look] gain: auto (true) or off
  std::optional<float> glow;                 // [look] glow, 0..kMaxGlow
  std::optional<float> glowRadius;           // [look] glow-radius, kMinGlowRadius..kMaxGlowRadius
  std::optional<float> windowLineWidth;      // [window] line-width, kMinLineWidthPx..kMaxLineWidthPx
  std::optional<bool> windowAntialias;       // [window] antialias
  std::optional<float> lineWidthPx;       // kMinLineWidthPx..kMaxLineWidthPx
  // An image's path, not empty (a relative one from the settings file's folder), or
  // kTransparentBackground.
  std::optional<std::string> background;
  // Where background was set, "FILE:LINE: [video] background", for messages about it.
  std::string backgroundKey;
  // kNoCover, kEmbeddedCover or an image's path (a relative one from the settings file's
  // folder), and where it was set, "FILE:LINE: [video] cover".
  std::optional<std::string> cover;
  std::string coverKey;
  std::optional<Progress> progress;  // [video] progress
};

// theme's look with the settings' own keys over it. Pure.
render::Look lookFor(const Settings& settings, const Theme& theme);

// The same over the settings' own theme (the default one if the name is unknown). Pure.
render::Look lookFor(const Settings& settings);

// Every built-in theme's look with the settings' keys over it, in themes()' order: what the
// window's t steps through. Pure.
std::vector<render::Look> looksForEveryTheme(const Settings& settings);

// The settings file that gives the default picture, with a comment on every key: the theme
// set, every other key commented out with its default value. What ringbeat --print-config
// writes. Pure.
std::string defaultSettingsText();

// The settings file of what settings draw: their theme set, the keys they give set, every
// other key commented out with the theme's value. What ringbeat --print-config writes with
// --theme and --config. Pure.
std::string settingsText(const Settings& settings);

}  // namespace look
