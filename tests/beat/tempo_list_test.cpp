#include "beat/tempo_list.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <vector>

#include "tests/support/literal_tempo_list.h"

namespace beat {
namespace {

TEST(TempoList, ANewListHoldsOneZero) {
  const TempoList tempoList;
  EXPECT_EQ(tempoList.size(), 1u);
  EXPECT_EQ(tempoList.count(0), 1u);
  EXPECT_EQ(TempoList().median(), 0u);
}

TEST(TempoList, WorkedExampleMedianIsTheUpperMiddle) {
  TempoList list;
  test_support::LiteralTempoList literal;
  // {0, 120}: mid 1; {0, 112, 120}: mid 1; {0, 112, 120, 120}: mid 2.
  const struct {
    unsigned appended;
    unsigned median;
  } steps[] = {{120, 120}, {112, 112}, {120, 120}};
  for (const auto& step : steps) {
    list.append(step.appended);
    literal.append(step.appended);
    EXPECT_EQ(list.median(), step.median) << "after " << step.appended;
    EXPECT_EQ(literal.median(), step.median) << "after " << step.appended;
  }
  EXPECT_EQ(list.size(), 4u);
}

struct RandomCase {
  const char* name;
  unsigned seed;
  int appendCount;
  int checkEvery;
  // Draws one tempo value.
  unsigned (*draw)(std::mt19937& random);
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

unsigned anyTempo(std::mt19937& random) {
  return std::uniform_int_distribution<unsigned>(30, 199)(random);
}
// Few distinct values with long runs, like bands that hold one tempo for many passes.
unsigned clusteredTempo(std::mt19937& random) {
  static constexpr unsigned kValues[] = {30, 59, 60, 119, 120, 121, 199};
  return kValues[std::uniform_int_distribution<int>(0, 6)(random)];
}
// The ends of the range only, so the median sits on a boundary between two counts.
unsigned edgeTempo(std::mt19937& random) {
  return std::uniform_int_distribution<int>(0, 1)(random) != 0 ? 199u : 30u;
}

class TempoListAgainstLiteral : public ::testing::TestWithParam<RandomCase> {};

TEST_P(TempoListAgainstLiteral, SameMedianAsDequeWithNthElement) {
  const RandomCase& c = GetParam();
  std::mt19937 random(c.seed);
  TempoList counted;
  test_support::LiteralTempoList literal;
  for (int i = 1; i <= c.appendCount; ++i) {
    const unsigned bpm = c.draw(random);
    counted.append(bpm);
    literal.append(bpm);
    if (i % c.checkEvery == 0) {
      ASSERT_EQ(counted.size(), literal.size()) << "after " << i;
      ASSERT_EQ(counted.median(), literal.median()) << "after " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TempoListAgainstLiteral,
    ::testing::Values(RandomCase{"EveryAppendShort", 1, 3000, 1, anyTempo},
                      RandomCase{"EveryAppendEdges", 2, 3000, 1, edgeTempo},
                      RandomCase{"LongUniform", 3, 400000, 997, anyTempo},
                      RandomCase{"LongClustered", 4, 400000, 1009, clusteredTempo},
                      RandomCase{"LongEdges", 5, 400000, 1013, edgeTempo}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

}  // namespace
}  // namespace beat
