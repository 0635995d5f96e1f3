#include "render/spectrum_rings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {
namespace {

// The constants are written with the precision the picture was designed with, and the
// arithmetic mixes float and double exactly as below: the picture is defined by these operations,
// so every vertex is bit-identical on every build and in every render.
constexpr double kPi = 3.1415926535898;
constexpr double kLowerBound = 1.5707963267949;
constexpr double kUpperBound = 4.7123889803847;
constexpr double kSwingRadPerMsAt60Bpm = 0.0004;
constexpr float kLinesPerRing = 1024.0f;
constexpr float kInnerRadius = 200.0f;
constexpr float kLengthScale = 600.0f;
constexpr float kSpokeCount = 1024.0f / 10;  // 102.4 as a float: spokes k = 0..102
constexpr float kPulseBaseRadius = 150.0f;
constexpr float kSpokeScale = 100.0f;
constexpr int kSpokeSpectrumIndex = 3;
// Each ring line and the spokes read one value of the display spectrum.
static_assert(kLinesPerRing <= static_cast<float>(std::tuple_size_v<DisplaySpectrum>));
static_assert(kSpokeSpectrumIndex < std::tuple_size_v<DisplaySpectrum>);
static_assert(kSpokeCount > 102.0f && kSpokeCount < 103.0f, "103 spokes, k = 0..102");

// The band a line's index falls in: lines 0-99, 100-199, 200-1023.
const Rgba& ringColour(int index, const Rgba& low, const Rgba& middle, const Rgba& high) {
  if (index < 100) return low;
  if (index < 200) return middle;
  return high;
}

// Sine and cosine of the float angle in double, rounded to float.
float cosOf(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }
float sinOf(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }

// A value times gain: exactly the value for gain 1, so the design's vertices stay bit for bit.
float spectrumAt(const DisplaySpectrum& spectrum, int index, float gain = 1.0f) {
  return spectrum[static_cast<std::size_t>(index)].load(std::memory_order_relaxed) * gain;
}

// One radial line from radius 200 outwards by 600 x value. The value is loaded once per vertex,
// so a vertex never mixes two of the worker's passes (the line as a whole may).
void emitRingLine(FigureSink& sink, const DisplaySpectrum& spectrum, int index, float angle,
                  const Rgba& colour, float gain) {
  sink.color(colour.red, colour.green, colour.blue, colour.alpha);
  const float c = cosOf(angle);
  const float s = sinOf(angle);
  sink.vertex(c * kInnerRadius, s * kInnerRadius);
  const float outer = kInnerRadius + kLengthScale * spectrumAt(spectrum, index, gain);
  sink.vertex(c * outer, s * outer);
}

// A line this long (a spectrum value of 1/6) shows the whole of the tip colour.
constexpr float kTipLengthUnits = 100.0f;

Rgba mix(const Rgba& a, const Rgba& b, float t) {
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
          a.blue + (b.blue - a.blue) * t, a.alpha + (b.alpha - a.alpha) * t};
}

// The bands' colours blended: low up to line 50, low to middle by 150, middle to high by 250.
Rgba blendedColour(int index, const Rgba& low, const Rgba& middle, const Rgba& high) {
  if (index <= 50) return low;
  if (index < 150) return mix(low, middle, static_cast<float>(index - 50) / 100.0f);
  if (index < 250) return mix(middle, high, static_cast<float>(index - 150) / 100.0f);
  return high;
}

// A ring line in a gradient look: its base colour by index, and towards tip as it grows.
void emitGradientLine(FigureSink& sink, const DisplaySpectrum& spectrum, int index, float angle,
                      const Look& look, const Rgba& low, const Rgba& middle, const Rgba& high,
                      const Rgba& tip, float gain) {
  const bool across = look.gradient == Gradient::kAcross || look.gradient == Gradient::kBoth;
  const bool along = look.gradient == Gradient::kAlong || look.gradient == Gradient::kBoth;
  const Rgba base = across ? blendedColour(index, low, middle, high)
                           : ringColour(index, low, middle, high);
  const float c = cosOf(angle);
  const float s = sinOf(angle);
  const float length = kLengthScale * spectrumAt(spectrum, index, gain);
  sink.color(base.red, base.green, base.blue, base.alpha);
  sink.vertex(c * kInnerRadius, s * kInnerRadius);
  if (along) {
    const Rgba end = mix(base, tip, std::clamp(length / kTipLengthUnits, 0.0f, 1.0f));
    sink.color(end.red, end.green, end.blue, end.alpha);
  }
  const float outer = kInnerRadius + length;
  sink.vertex(c * outer, s * outer);
}

double swingStep(const FigureInputs& inputs, int elapsedMs) {
  return elapsedMs * kSwingRadPerMsAt60Bpm * inputs.currentBpm.load() / 60;
}

}  // namespace

void drawRings(RingState& state, FigureSink& sink, const FigureInputs& inputs,
               float loudnessLevel, int elapsedMs, const Look& look, float gain) {
  sink.begin(Primitive::kLines);

  // Ring 1: the test comes before the update, so the angle overshoots a bound by under a step.
  if (std::fabs(state.ringAngle1) > kUpperBound || state.ringAngle1 < kLowerBound) {
    state.ringDirection1 = -state.ringDirection1;
  }
  state.ringAngle1 =
      static_cast<float>(state.ringAngle1 - state.ringDirection1 * swingStep(inputs, elapsedMs));
  for (int i = 0; look.drawRings && static_cast<float>(i) < kLinesPerRing; ++i) {
    const auto angle = static_cast<float>(i * (-kPi) / 128 + state.ringAngle1);
    if (look.gradient == Gradient::kNone) {
      emitRingLine(sink, inputs.displaySpectrum, i, angle,
                   ringColour(i, look.ring1Low, look.ring1Middle, look.ring1High), gain);
    } else {
      emitGradientLine(sink, inputs.displaySpectrum, i, angle, look, look.ring1Low,
                       look.ring1Middle, look.ring1High, look.ring1Tip, gain);
    }
  }

  // Ring 2 swings the other way round (plus where ring 1 subtracts).
  if (state.ringAngle2 < -kUpperBound || std::fabs(state.ringAngle2) > kLowerBound) {
    state.ringDirection2 = -state.ringDirection2;
  }
  state.ringAngle2 =
      static_cast<float>(state.ringAngle2 + state.ringDirection2 * swingStep(inputs, elapsedMs));
  for (int i = 0; look.drawRings && static_cast<float>(i) < kLinesPerRing; ++i) {
    const auto angle = static_cast<float>(i * kPi / 128 + state.ringAngle2);
    if (look.gradient == Gradient::kNone) {
      emitRingLine(sink, inputs.displaySpectrum, i, angle,
                   ringColour(i, look.ring2Low, look.ring2Middle, look.ring2High), gain);
    } else {
      emitGradientLine(sink, inputs.displaySpectrum, i, angle, look, look.ring2Low,
                       look.ring2Middle, look.ring2High, look.ring2Tip, gain);
    }
  }

  // Pulse circle: spokes from the loudness-swollen circle inwards by one low spectrum value.
  for (int k = 0; look.drawPulse && static_cast<float>(k) < kSpokeCount; ++k) {
    const float radius = kPulseBaseRadius + loudnessLevel * gain;
    const auto angle = static_cast<float>(2 * k * kPi / static_cast<double>(kSpokeCount));
    sink.color(look.pulse.red, look.pulse.green, look.pulse.blue, look.pulse.alpha);
    const float c = cosOf(angle);
    const float s = sinOf(angle);
    sink.vertex(c * radius, s * radius);
    const float inner =
        radius - kSpokeScale * spectrumAt(inputs.displaySpectrum, kSpokeSpectrumIndex, gain);
    sink.vertex(c * inner, s * inner);
  }

  sink.end();
}

}  // namespace render
