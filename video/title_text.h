#pragma once
// A render's title and artist: two lines laid out and drawn into an image with Pango and Cairo,
// as large as the room clear of the figures allows.

#include <string>
#include <vector>

#include "render/look.h"
#include "video/frame_overlay.h"

namespace video {

struct TitleLines {
  std::string title;   // the larger first line; may be empty when the artist is not
  std::string artist;  // the second line, smaller; may be empty
};

// A rectangle of the frame the text may fill, in pixels.
struct TextBox {
  int xPx = 0, yPx = 0, widthPx = 0, heightPx = 0;
  bool centred = false;  // the lines centred across it (a band) rather than left-aligned
};

// The title's line height, from the largest down to where a frame with no more room cuts the
// text short: fractions of the frame's height.
inline constexpr double kLargestTitleHeight = 0.09;
inline constexpr double kSmallestTitleHeight = 0.025;
// The artist's line against the title's.
inline constexpr double kArtistToTitle = 0.72;

// Where the text may go in a widthPx x heightPx frame, best first: the band above the circle of
// clearRadiusPx around the centre when there is one, then boxes in the top left corner outside
// that circle, the tallest last (the column beside it). Each inside the margins. Pure.
// bottomReservePx: rows at the bottom edge kept for something else (the progress strip).
std::vector<TextBox> titleBoxes(int widthPx, int heightPx, double clearRadiusPx,
                                int bottomReservePx = 0);

// Lays lines (UTF-8, any script) out in style's fill with an outline of style's outline colour,
// in the first of titleBoxes where they fit whole at the largest size, down to
// kSmallestTitleHeight (the title may wrap onto two lines); only when nothing fits even then is
// it cut short with an ellipsis. false with *error set when both lines are empty or the text
// stack fails. Any thread.
// How the text came out, for the caller's messages and the tests.
struct TitleFit {
  double titleLinePx = 0;  // the title's line height
  bool cut = false;        // cut short: no room for the whole text
  int missingGlyphs = 0;   // characters no installed font has (drawn as boxes)
};
// The title's line height the figures make room for where the frame has none clear of them
// (a square frame at the figures' own size leaves a band of 5 %), and the least span they are
// brought down to for it.
// 6 %, as the sizes tried (x0.96 steps from kLargestTitleHeight) come to it: 5.98 %.
inline constexpr double kLargeTitleHeight = 0.0595;
inline constexpr double kLeastSpanForTitle = 0.55;

// The figures' span (render::Look::span: the fraction of the frame's shorter side their usual
// reach spans) at which lines come out at kLargeTitleHeight or more: fromSpan when they do
// there already, else the largest of fromSpan - 0.02, - 0.04, ... down to kLeastSpanForTitle
// (each a two-decimal value --scale takes) that gives them that, else the one that gives them
// the largest line. Any thread.
double spanForTitle(const TitleLines& lines, int widthPx, int heightPx, double fromSpan,
                    int bottomReservePx = 0);

bool layOutTitle(const TitleLines& lines, int widthPx, int heightPx, double clearRadiusPx,
                 render::Rgba fill, render::Rgba outline, OverlayImage* out, std::string* error,
                 TitleFit* fit = nullptr, int bottomReservePx = 0);

}  // namespace video
