// The whole build rounds every multiply and add on its own, also where the processor offers
// fused multiply-add: this file is compiled for such processors (-mfma on x86-64), and a fused
// a * b + c keeps the product's low bits that a separate multiply rounds away.
#include <gtest/gtest.h>

namespace test_support {
namespace {

// Out of line and through volatile, so the compiler cannot fold it at compile time.
[[gnu::noinline]] float multiplyThenAdd(float a, float b, float c) { return a * b + c; }

TEST(FloatContract, MultiplyAndAddRoundSeparately) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "this processor has no fused multiply-add";
#endif
  volatile float a = 1.0f + 0x1p-12f;  // a * a = 1 + 2^-11 + 2^-24: the 2^-24 is rounded away
  volatile float c = -(1.0f + 0x1p-11f);
  EXPECT_EQ(multiplyThenAdd(a, a, c), 0.0f) << "fused: the product was not rounded first";
}

}  // namespace
}  // namespace test_support
