// Checks a screenshot of the running program's 1280 x 720 window, an 8-bit binary PPM as
// `import -window ID -depth 8 ppm:FILE` writes it: the pulse circle in its colour at radius 150
// around the window centre, as it is when the first channel is silent, and ring colours from
// radius 200 outwards all the way round. Prints what it measured; exit 0 when every check holds.
// Usage: picture_check SHOT.ppm
//        picture_check --pulse SHOT.ppm
// The second form checks only that the pulse circle is drawn and goes all the way round,
// and prints its outer radius as pulse_radius=R (150 plus the loudness), whatever the level.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/render/colour_spread.h"

namespace {

using render_test::ColourSpread;
using render_test::Picture;

// Reads the next header token of a PPM, skipping whitespace and # comments.
bool nextToken(std::istream& in, std::string& token) {
  token.clear();
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '#') {
      while ((c = in.get()) != EOF && c != '\n') {
      }
    } else if (!std::isspace(c)) {
      token.push_back(static_cast<char>(c));
      break;
    }
  }
  while ((c = in.peek()) != EOF && !std::isspace(c)) token.push_back(static_cast<char>(in.get()));
  return !token.empty();
}

bool readPpm(const char* path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, width, height, maxValue;
  if (!nextToken(in, magic) || magic != "P6" || !nextToken(in, width) ||
      !nextToken(in, height) || !nextToken(in, maxValue) || maxValue != "255") {
    return false;
  }
  in.get();  // the single whitespace before the samples
  picture.width = std::stoi(width);
  picture.height = std::stoi(height);
  picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return picture.rgb.size() == static_cast<std::size_t>(picture.width) * picture.height * 3;
}

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

void print(const char* name, const ColourSpread& s) {
  std::printf("%-14s pixels %6d  mean (%.1f, %.1f)  radius %.1f..%.1f  quadrants %d %d %d %d\n",
              name, s.count, s.centreX, s.centreY, s.minRadius, s.maxRadius, s.quadrants[0],
              s.quadrants[1], s.quadrants[2], s.quadrants[3]);
}

bool allQuadrants(const ColourSpread& s) {
  return s.quadrants[0] > 0 && s.quadrants[1] > 0 && s.quadrants[2] > 0 && s.quadrants[3] > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Picture picture;
  const bool pulseOnly = argc == 3 && std::string(argv[1]) == "--pulse";
  if ((argc != 2 && !pulseOnly) || !readPpm(argv[argc - 1], picture)) {
    std::fprintf(stderr, "usage: picture_check [--pulse] SHOT.ppm (binary PPM, 8-bit)\n");
    return 2;
  }
  std::printf("picture %d x %d\n", picture.width, picture.height);
  check(picture.width == 1280 && picture.height == 720, "the window is 1280 x 720");
  const double cx = 640, cy = 360;

  const ColourSpread pink = spreadOf(picture, render_test::kPulsePink, cx, cy);
  print("pulse circle", pink);
  check(pink.count > 200, "the pulse circle is drawn");
  if (pulseOnly) {
    // Loud, the spokes reach inwards by uneven lengths, so their pixels' mean drifts from the
    // centre: the radius, measured from (640, 360), is what tells.
    check(allQuadrants(pink), "its spokes go all the way round");
    std::printf("pulse_radius=%.1f\n", pink.maxRadius);
    return failures == 0 ? 0 : 1;
  }
  check(std::abs(pink.centreX - cx) < 2 && std::abs(pink.centreY - cy) < 2,
        "the pulse circle is centred on (640, 360)");
  check(pink.maxRadius > 146 && pink.maxRadius < 153,
        "its spokes start at radius 150 (loudness 0: the first channel is silent)");
  check(allQuadrants(pink), "its spokes go all the way round");

  // Ring lines from radius 200 outwards: the many late lines in orange, the first lines of
  // ring 1 red-orange and of ring 2 blue where the low spectrum values reach further out.
  const struct {
    const char* name;
    render_test::Rgb colour;
  } rings[] = {{"rings orange", render_test::kRingOrange},
               {"ring 1 red", render_test::kRingRed},
               {"ring 2 blue", render_test::kRingBlue},
               {"rings teal", render_test::kRingTeal}};
  int ringPixels = 0;
  bool ringsOutsideRadius200 = true;
  for (const auto& ring : rings) {
    const ColourSpread s = spreadOf(picture, ring.colour, cx, cy);
    print(ring.name, s);
    ringPixels += s.count;
    if (s.count > 0 && s.minRadius < 197) ringsOutsideRadius200 = false;
    if (ring.colour.red == render_test::kRingOrange.red) {
      check(allQuadrants(s), "orange ring lines go all the way round");
    }
  }
  // Runs here give 299-330 ring pixels, as the spectrum and the ring angles at the moment of the
  // picture vary; the orange lines alone, all near radius 200, give about 64.
  check(ringPixels > 250, "the rings are drawn");
  check(ringsOutsideRadius200, "no ring colour lies inside radius 200");
  return failures == 0 ? 0 : 1;
}
