#include "video/yuv_planes.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

// BT.709's luma weights; the colour differences are scaled to span 224 of 255 codes.
constexpr double kRedWeight = 0.2126;
constexpr double kBlueWeight = 0.0722;
constexpr double kGreenWeight = 1.0 - kRedWeight - kBlueWeight;

std::uint8_t stored(float component) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

YuvOffsets yuvOffsetsFor(double red, double green, double blue) {
  const double luma = (kRedWeight * red + kGreenWeight * green + kBlueWeight * blue) / 255.0;
  return {219.0 * luma, 224.0 * (blue / 255.0 - luma) / (2.0 * (1.0 - kBlueWeight)),
          224.0 * (red / 255.0 - luma) / (2.0 * (1.0 - kRedWeight))};
}

std::uint8_t yuvCode(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

YuvColour yuvFor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const YuvOffsets offsets = yuvOffsetsFor(red, green, blue);
  return {yuvCode(16.0 + offsets.y), yuvCode(128.0 + offsets.u), yuvCode(128.0 + offsets.v)};
}

YuvColour yuvForColour(float red, float green, float blue) {
  return yuvFor(stored(red), stored(green), stored(blue));
}

YuvColour premultipliedYuvForColour(float red, float green, float blue, float alpha) {
  const std::uint8_t a = stored(alpha);
  const double share = a / 255.0;
  const YuvOffsets offsets = yuvOffsetsFor(stored(red), stored(green), stored(blue));
  return {yuvCode(16.0 + share * offsets.y), yuvCode(128.0 + share * offsets.u),
          yuvCode(128.0 + share * offsets.v), a};
}

}  // namespace video
