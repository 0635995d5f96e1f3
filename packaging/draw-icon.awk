#!/usr/bin/awk -f
# Draws ringbeat's icon, the program's own picture in one still frame, as SVG on standard output:
#   awk -f packaging/draw-icon.awk > packaging/ringbeat.svg
# Two rings of radial spectrum lines (orange for the upper spectrum, red-orange, blue and teal
# where the low bands reach further out), the pink pulse circle of spokes, and the blue and
# magenta figure of the tempo, on black. Coordinates are the window's: y grows downward.
# The picture is fixed (no randomness), so running it again gives the same file.

function jitter(x) { x = sin(x * 12.9898) * 43758.5453; return x - int(x) }
function fmt(v) { return sprintf("%.1f", v) + 0 }
function seg(a, r1, r2) {
  return "M" fmt(cos(a) * r1) " " fmt(sin(a) * r1) "L" fmt(cos(a) * r2) " " fmt(sin(a) * r2)
}
function path(d, colour, width) {
  printf "    <path d=\"%s\" stroke=\"%s\" stroke-width=\"%s\"/>\n", d, colour, width
}

# One ring: n lines over one turn from the base angle (dir -1 runs backwards, +1 forwards).
# The first 39 % of the turn carries the ring's own low-band colour, the next 39 % teal; orange
# lines, drawn last, cover them except where a low band reaches further out.
function ring(base, dir, low, seed,    j, f, a, lo, lc, dLow, dTeal, dOrange) {
  dLow = ""; dTeal = ""; dOrange = ""
  for (j = 0; j < n; j++) {
    f = j / n
    a = base + dir * f * 2 * pi
    lo = 8 + 15 * jitter(seed + j) + 6 * (1 - f)
    if (f < 0.39) {
      lc = 34 + 26 * jitter(seed + 500 + j) * (1 - f)
      dLow = dLow seg(a, r0, r0 + lc)
    } else if (f < 0.78) {
      lc = 22 + 20 * jitter(seed + 900 + j) * (1.2 - f)
      dTeal = dTeal seg(a, r0, r0 + lc)
    }
    dOrange = dOrange seg(a, r0, r0 + lo)
  }
  path(dLow, low, lineWidth)
  path(dTeal, "#008080", lineWidth)
  path(dOrange, "#cc8000", lineWidth)
}

BEGIN {
  pi = atan2(0, -1)
  n = 120          # lines per ring in the icon (the program draws 1024 a ring)
  r0 = 60          # inner radius of the ring lines
  lineWidth = 2.2
  pulseRadius = 46
  spokeLength = 16
  figureRadius = 64
  theta = -0.6     # the figure's turning angle in this frame

  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">"
  print "  <title>ringbeat</title>"
  print "  <rect width=\"256\" height=\"256\" rx=\"28\" fill=\"#000000\"/>"
  print "  <g transform=\"translate(128 128)\" fill=\"none\" stroke-linecap=\"round\">"

  # Ring 1 swings over the left half and runs backwards; ring 2 over the right, forwards. The
  # second ring's lines sit between the first ring's, so both rings show.
  ring(pi * 250 / 180, -1, "#ff1a00", 1)
  ring(-pi * 70 / 180 + pi / n, 1, "#001aff", 7)

  # Pulse circle: 103 spokes, 360 / 102.4 degrees apart, each running inwards from the circle.
  d = ""
  for (k = 0; k < 102.4; k++) {
    a = 2 * k * pi / 102.4
    d = d seg(a, pulseRadius, pulseRadius - spokeLength)
  }
  path(d, "#ff33cc", 1.4)

  # The tempo figure: a point (s, c) on a circle around the centre, a blue line along the
  # horizontal axis from (s, 0) to (c, 0), a shaded side up to (s, c), a magenta side back to
  # the centre and a shaded piece along the axis that closes the loop.
  s = int(figureRadius * sin(theta)); c = int(figureRadius * cos(theta))
  print "    <defs>"
  printf "      <linearGradient id=\"side\" gradientUnits=\"userSpaceOnUse\" x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\">", c, s, c
  print "<stop offset=\"0\" stop-color=\"#0000ff\"/><stop offset=\"1\" stop-color=\"#ff00ff\"/></linearGradient>"
  printf "      <linearGradient id=\"close\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"%d\" y2=\"0\">", s
  print "<stop offset=\"0\" stop-color=\"#ff00ff\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
  print "    </defs>"
  printf "    <g stroke-width=\"4.5\" stroke-linejoin=\"round\">\n"
  path("M" s " 0L" c " 0", "#0000ff", 4.5)
  path("M" c " 0L" s " " c, "url(#side)", 4.5)
  path("M" s " " c "L0 0", "#ff00ff", 4.5)
  path("M0 0L" s " 0", "url(#close)", 4.5)
  print "    </g>"
  print "  </g>"
  print "</svg>"
}
