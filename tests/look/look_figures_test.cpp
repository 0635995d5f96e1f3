// The look reaches the figures as data: every colour key colours exactly the lines it names,
// a figure turned off issues nothing while the others stay as they were, and no key moves a
// vertex.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "look/settings.h"
#include "render/frame_composition.h"
#include "tests/support/recording_sink.h"

namespace {

using test_support::RecordedVertex;
using test_support::RecordingSink;

constexpr int kRingVertices = 2 * 1024;  // two a line
constexpr int kSpokeVertices = 2 * 103;

class LookFiguresTest : public testing::Test {
 protected:
  LookFiguresTest() {
    for (std::size_t i = 0; i < spectrum_.size(); ++i) spectrum_[i].store(0.05f + (i % 7) * 0.01f);
    bpm_.store(120);
  }

  // Three frames' calls; the last frame's primitives are returned.
  std::vector<test_support::RecordedPrimitive> draw(const render::Look& look) {
    render::PictureState state;
    render::ManualFrameHost host;
    RecordingSink sink;
    for (int frame = 0; frame < 3; ++frame) {
      sink.primitives.clear();
      render::composeFrame(state, sink, {spectrum_, bpm_}, host.nextFrame(), 1280, 720, look);
    }
    EXPECT_TRUE(sink.faults.empty());
    return sink.primitives;
  }

  render::DisplaySpectrum spectrum_{};
  std::atomic<int> bpm_{0};
};

// The key whose colour a vertex of the default picture carries, by where the design puts it.
std::string ownerOf(int primitive, int vertex, int baseVertices) {
  if (primitive == 1) return vertex < baseVertices ? "triangle-base" : "triangle-sides";
  if (vertex >= 2 * kRingVertices) return "pulse";
  const int ring = vertex < kRingVertices ? 1 : 2;
  const int line = (vertex % kRingVertices) / 2;
  const char* band = line < 100 ? "low" : line < 200 ? "middle" : "high";
  return "ring" + std::to_string(ring) + "-" + band;
}

TEST_F(LookFiguresTest, EachColourKeyColoursExactlyTheLinesItNames) {
  // Every key its own colour, told apart by its red byte.
  render::Look look;
  for (std::size_t i = 0; i < look::kColourKeyCount; ++i) {
    look.*look::kColourKeys[i].member = {(i + 1) / 255.0f, 0.25f, 0.75f, 1.0f};
  }
  const auto plain = draw(render::Look{});
  const auto keyed = draw(look);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(keyed.size(), 2u);
  ASSERT_EQ(keyed[0].vertices.size(), static_cast<std::size_t>(2 * kRingVertices + kSpokeVertices));
  // The triangle's base line: the vertices before its first change of colour in the default.
  int baseVertices = 0;
  while (baseVertices < static_cast<int>(plain[1].vertices.size()) &&
         plain[1].vertices[baseVertices].colour.blue == 1.0f &&
         plain[1].vertices[baseVertices].colour.red == 0.0f) {
    ++baseVertices;
  }
  ASSERT_GT(baseVertices, 0);
  ASSERT_LT(baseVertices, static_cast<int>(plain[1].vertices.size())) << "no sides drawn";

  std::vector<int> counts(look::kColourKeyCount, 0);
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(keyed[p].vertices.size(), plain[p].vertices.size());
    for (std::size_t v = 0; v < keyed[p].vertices.size(); ++v) {
      const RecordedVertex& got = keyed[p].vertices[v];
      const RecordedVertex& was = plain[p].vertices[v];
      ASSERT_EQ(got.x, was.x);
      ASSERT_EQ(got.y, was.y);
      const auto key = static_cast<std::size_t>(got.colour.red * 255.0f + 0.5f) - 1;
      ASSERT_LT(key, look::kColourKeyCount);
      ASSERT_EQ(look::kColourKeys[key].name, ownerOf(p, static_cast<int>(v), baseVertices))
          << "primitive " << p << " vertex " << v;
      // And in the default look that place has the key's default colour.
      const render::Rgba expected = render::Look{}.*look::kColourKeys[key].member;
      ASSERT_EQ(was.colour, (test_support::Colour{expected.red, expected.green, expected.blue,
                                                 expected.alpha}));
      ++counts[key];
    }
  }
  // The background is the host's clear colour and the title the video's overlay: no figure's.
  // The tips colour nothing without a gradient along the lines.
  const std::set<std::string> notFigures = {"background", "title", "title-outline", "ring1-tip",
                                            "ring2-tip"};
  for (std::size_t i = 0; i < look::kColourKeyCount; ++i) {
    if (notFigures.count(look::kColourKeys[i].name)) {
      EXPECT_EQ(counts[i], 0) << look::kColourKeys[i].name << " colours a figure";
    } else {
      EXPECT_GT(counts[i], 0) << look::kColourKeys[i].name << " colours nothing";
    }
  }
}

TEST_F(LookFiguresTest, GradientsChangeOnlyTheRingsColoursAndEachTipItsOwnRing) {
  const auto plain = draw(render::Look{});
  render::Look look;
  look.ring1Tip = {0.0f, 1.0f, 0.0f, 1.0f};
  look.ring2Tip = {0.0f, 0.0f, 0.0f, 1.0f};
  const test_support::Colour tip1{0.0f, 1.0f, 0.0f, 1.0f}, tip2{0.0f, 0.0f, 0.0f, 1.0f};
  for (const render::Gradient gradient :
       {render::Gradient::kAlong, render::Gradient::kAcross, render::Gradient::kBoth}) {
    SCOPED_TRACE(static_cast<int>(gradient));
    look.gradient = gradient;
    const auto got = draw(look);
    ASSERT_EQ(got.size(), plain.size());
    const bool along = gradient != render::Gradient::kAcross;
    const bool across = gradient != render::Gradient::kAlong;
    int bases = 0, tips = 0, changedBases = 0;
    for (std::size_t p = 0; p < got.size(); ++p) {
      ASSERT_EQ(got[p].vertices.size(), plain[p].vertices.size());
      for (std::size_t v = 0; v < got[p].vertices.size(); ++v) {
        const RecordedVertex& a = got[p].vertices[v];
        const RecordedVertex& b = plain[p].vertices[v];
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.y, b.y);
        const bool ringLine = p == 0 && v < 2 * kRingVertices;
        if (!ringLine) {
          ASSERT_EQ(a.colour, b.colour) << "a gradient recoloured a spoke or the triangle";
          continue;
        }
        const int line = static_cast<int>(v % kRingVertices) / 2;
        const bool tip = v % 2 == 1;
        const test_support::Colour& ownTip = v < kRingVertices ? tip1 : tip2;
        if (!tip) {
          ++bases;
          changedBases += !(a.colour == b.colour);
          // Lines deep in a band keep its colour; blending happens about the bands' borders.
          if (line < 50 || line > 250) {
            ASSERT_EQ(a.colour, b.colour) << "line " << line;
          }
        } else if (along) {
          // The spectrum here is 0.05 to 0.11: a third to two thirds of the way to the tip.
          const test_support::Colour& base = got[p].vertices[v - 1].colour;
          const float t = (a.colour.green - base.green) / (ownTip.green - base.green + 1e-9f);
          const bool towardsOwnTip = (v < kRingVertices) ? a.colour.green > base.green
                                                         : a.colour.red <= base.red;
          EXPECT_TRUE(towardsOwnTip) << "line " << line;
          if (v < kRingVertices) {
            EXPECT_GT(t, 0.2f);
          }
          ++tips;
        } else {
          ASSERT_EQ(a.colour, got[p].vertices[v - 1].colour) << "across only: one colour a line";
        }
      }
    }
    EXPECT_EQ(bases, 2048);
    EXPECT_EQ(changedBases > 0, across);
    EXPECT_EQ(tips > 0, along);
  }
}

TEST_F(LookFiguresTest, AFigureTurnedOffDrawsNothingAndTheOthersStayAsTheyWere) {
  const auto plain = draw(render::Look{});
  struct Case {
    bool render::Look::*figure;
    std::size_t ringVertices, triangleVertices;  // what is left
  };
  const std::size_t triangle = plain[1].vertices.size();
  const Case cases[] = {
      {&render::Look::drawRings, kSpokeVertices, triangle},
      {&render::Look::drawPulse, 2 * kRingVertices, triangle},
      {&render::Look::drawTriangle, 2 * kRingVertices + kSpokeVertices, 0},
  };
  for (const Case& c : cases) {
    render::Look look;
    look.*c.figure = false;
    const auto drawn = draw(look);
    std::vector<RecordedVertex> expected;
    // The figures left, vertex for vertex as in the full picture: they moved as always.
    if (look.drawRings) {
      expected.insert(expected.end(), plain[0].vertices.begin(),
                      plain[0].vertices.begin() + 2 * kRingVertices);
    }
    if (look.drawPulse) {
      expected.insert(expected.end(), plain[0].vertices.begin() + 2 * kRingVertices,
                      plain[0].vertices.end());
    }
    ASSERT_GE(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), c.ringVertices);
    for (std::size_t v = 0; v < expected.size(); ++v) {
      ASSERT_EQ(drawn[0].vertices[v].x, expected[v].x);
      ASSERT_EQ(drawn[0].vertices[v].y, expected[v].y);
      ASSERT_EQ(drawn[0].vertices[v].colour, expected[v].colour);
    }
    const std::size_t triangleLeft = drawn.size() > 1 ? drawn[1].vertices.size() : 0;
    EXPECT_EQ(triangleLeft, c.triangleVertices);
    if (c.triangleVertices > 0) {
      for (std::size_t v = 0; v < triangle; ++v) {
        ASSERT_EQ(drawn[1].vertices[v].x, plain[1].vertices[v].x);
      }
    }
  }
}

}  // namespace
