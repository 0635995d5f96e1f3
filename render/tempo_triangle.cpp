#include "render/tempo_triangle.h"

#include <cmath>

namespace render {
namespace {

constexpr double kTurnRadPerMsAt60Bpm = 0.0008;  // twice the rings' swing rate

}  // namespace

void plotLine(FigureSink& sink, int x1, int x2, int y1, int y2) {
  const auto dx = static_cast<float>(x2 - x1);
  const auto dy = static_cast<float>(y2 - y1);
  const float n = std::fabs(dx);
  if (n < 1.0f) return;  // no vertex; also keeps the steps below from dividing by zero
  const float xStep = dx / n;
  const float yStep = dy / n;
  auto x = static_cast<float>(x1);
  auto y = static_cast<float>(y1);
  // A float counter and accumulated float steps, so the vertices drift as the picture's design
  // has them (the figure tests hold them to it).
  for (float k = 1.0f; k <= n; k += 1.0f) {
    sink.vertex(x, y);
    x += xStep;
    y += yStep;
  }
}

void drawTriangle(TriangleState& state, FigureSink& sink, const std::atomic<int>& currentBpm,
                  int elapsedMs, const Look& look) {
  // Double sine and cosine, truncated toward zero.
  const auto s = static_cast<int>(state.triangleCenterY +
                                  state.triangleRadius * std::sin(state.triangleAngle));
  const auto c = static_cast<int>(state.triangleCenterX +
                                  state.triangleRadius * std::cos(state.triangleAngle));

  if (look.drawTriangle) {
    const Rgba& base = look.triangleBase;
    const Rgba& sides = look.triangleSides;
    sink.begin(Primitive::kLineLoop);
    sink.color(base.red, base.green, base.blue, base.alpha);
    plotLine(sink, s, c, state.triangleCenterX, state.triangleCenterY);
    sink.color(sides.red, sides.green, sides.blue, sides.alpha);
    plotLine(sink, s, state.triangleCenterY, c, state.triangleCenterX);
    sink.color(sides.red, sides.green, sides.blue, sides.alpha);
    plotLine(sink, state.triangleCenterY, state.triangleCenterX, s, c);
    sink.end();
  }

  state.triangleAngle =
      state.triangleAngle - elapsedMs * kTurnRadPerMsAt60Bpm * currentBpm.load() / 60;
}

}  // namespace render
