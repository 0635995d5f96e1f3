#pragma once
// A video frame's planes as the CPU draws them, 8 bits, BT.709 limited range: luma at full
// size, each chroma plane one sample per 2x2 block (rounded up at odd sizes) or, at 4:4:4, per
// pixel; an alpha plane at full size when the frame keeps one.

#include <cstdint>

namespace video {

struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int yStride = 0;  // bytes from one row to the next
  int chromaStride = 0;
  int widthPx = 0;  // the luma plane's size
  int heightPx = 0;
  // With alpha (0 transparent .. 255 opaque): while drawing, the colour planes hold colours
  // premultiplied by it (about black's codes), so that every blend stays the opaque one.
  std::uint8_t* a = nullptr;
  int alphaStride = 0;
  int chromaShift = 1;  // log2 of a chroma sample's side in pixels: 1 at 4:2:0, 0 at 4:4:4
};

struct YuvColour {
  std::uint8_t y, u, v;
  std::uint8_t a = 255;  // only frames with an alpha plane read it
};

// Luma above black (0..219) and chroma about its middle (-112..112) for RGB components 0..255,
// unrounded. Linear, so it converts premultiplied colours and means of colours as well.
struct YuvOffsets {
  double y, u, v;
};
YuvOffsets yuvOffsetsFor(double red, double green, double blue);

// A plane's code for value: rounded to nearest, clamped to 0..255.
std::uint8_t yuvCode(double value);

// 8-bit RGB to BT.709 limited range (luma 16..235, chroma 16..240), rounded to nearest.
YuvColour yuvFor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A colour with components 0..1, first stored in 8 bits as GL stores a colour (rounded), so
// that a figure's colour gives the pixels GL would have drawn and converted.
YuvColour yuvForColour(float red, float green, float blue);
// The same with its alpha, both stored in 8 bits, the colour premultiplied by that alpha.
YuvColour premultipliedYuvForColour(float red, float green, float blue, float alpha);

}  // namespace video
