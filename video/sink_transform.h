#pragma once
// The matrix stack of the CPU figure sinks, as GL keeps it for the figures' calls: a scale and
// an offset per axis in figure units (the figures neither rotate through the matrix nor use z).
// One thread, the sink's.

#include <cmath>
#include <vector>

namespace video {

class SinkTransform {
 public:
  void reset() {
    current_ = Transform{};
    stack_.clear();
  }
  void push() { stack_.push_back(current_); }
  void pop() {
    if (stack_.empty()) return;  // as GL: a pop of the last matrix changes nothing
    current_ = stack_.back();
    stack_.pop_back();
  }
  void translate(float x, float y) {
    current_.offsetX += current_.scaleX * x;
    current_.offsetY += current_.scaleY * y;
  }
  void scale(float x, float y) {
    current_.scaleX *= x;
    current_.scaleY *= y;
  }
  // A point in figure units, transformed (still in units).
  float x(float unitsX) const { return current_.scaleX * unitsX + current_.offsetX; }
  float y(float unitsY) const { return current_.scaleY * unitsY + current_.offsetY; }
  // How much the current matrix stretches an area: a line's width scales by its square root.
  float areaScale() const { return std::fabs(current_.scaleX * current_.scaleY); }

 private:
  struct Transform {
    float scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  };
  Transform current_;
  std::vector<Transform> stack_;
};

}  // namespace video
