#pragma once
// What the figures are drawn in: each figure's colours, the background and which figures are
// drawn. Plain data, handed to every frame; a default Look is the design's own picture, so a
// host that says nothing about looks draws exactly what it always drew.

namespace render {

// A colour as glColor4f takes it, components 0..1. Alpha only reaches the picture where the
// frame keeps one (a transparent video); the figures replace what lies under them.
struct Rgba {
  float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The ring's radius and its lines out to a spectrum value of 1/6: how far from the centre the
// figures reach in all but music's loudest peaks (which may reach the frame's edge), in the
// figures' own units.
inline constexpr float kUsualReachUnits = 300.0f;
inline constexpr float kMaxSpan = 0.95f;

// How the rings' colours change: in steps by band and flat along each line (the design), or
// smoothly.
enum class Gradient : unsigned char {
  kNone,    // each band its colour, each line one colour
  kAlong,   // each line from its band's colour at the base towards the ring's tip colour
  kAcross,  // the bands' colours blended into each other across the lines' indices
  kBoth,
};

struct Look {
  Rgba background{0.0f, 0.0f, 0.0f, 1.0f};  // the frame's clear colour
  // The rings' lines by band: lines 0-99, 100-199 and 200-1023 of each ring.
  Rgba ring1Low{1.0f, 0.1f, 0.0f, 1.0f};
  Rgba ring1Middle{0.0f, 0.5f, 0.5f, 1.0f};
  Rgba ring1High{0.8f, 0.5f, 0.0f, 1.0f};
  Rgba ring2Low{0.0f, 0.1f, 1.0f, 1.0f};
  Rgba ring2Middle{0.0f, 0.5f, 0.5f, 1.0f};
  Rgba ring2High{0.8f, 0.5f, 0.0f, 1.0f};
  // Where gradient runs along the lines: the colour a line reaches at kTipLengthUnits long.
  Rgba ring1Tip{1.0f, 1.0f, 1.0f, 1.0f};
  Rgba ring2Tip{1.0f, 1.0f, 1.0f, 1.0f};
  Gradient gradient = Gradient::kNone;
  Rgba pulse{1.0f, 0.2f, 0.8f, 1.0f};         // the pulse circle's spokes
  Rgba triangleBase{0.0f, 0.0f, 1.0f, 1.0f};  // the triangle's line along the horizontal axis
  Rgba triangleSides{1.0f, 0.0f, 1.0f, 1.0f}; // its two other lines
  // A video's title and artist (drawn only when asked for), and the outline that keeps them
  // legible over the figures and any background.
  Rgba title{1.0f, 1.0f, 1.0f, 1.0f};
  Rgba titleOutline{0.0f, 0.0f, 0.0f, 1.0f};
  // A figure not drawn still moves: turning it back on shows it where it would have been.
  bool drawRings = true;
  bool drawPulse = true;
  bool drawTriangle = true;
  // The fraction of the frame's shorter side the figures span at their usual reach
  // (kUsualReachUnits from the centre), up to kMaxSpan; 0: the design's own size, the window's
  // pixels whatever its size.
  float span = 0.0f;
  // A video's bloom about the lines: its gain (0: none) and its reach in pixels at 720p.
  float glow = 0.0f;
  float glowRadius = 12.0f;
  // The live window's lines: GL's width in pixels and whether their edges are smoothed
  // (blended by coverage); 1 and false are the design's own pixels.
  // A video's figures levelled to the track's integrated loudness before the render.
  bool autoGain = false;
  float windowLineWidth = 1.0f;
  bool windowAntialias = false;
  friend bool operator==(const Look&, const Look&) = default;
};

}  // namespace render
