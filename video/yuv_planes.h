#pragma once
// A video frame's three planes in the encoder's format, planar YUV 4:2:0, BT.709 limited range:
// luma at full size, each chroma plane one sample per 2x2 block (rounded up at odd sizes).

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
};

struct YuvColour {
  std::uint8_t y, u, v;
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

}  // namespace video
