// Colours written #RRGGBB[AA]: what is refused, and that every byte survives the trip into a
// component and back (so a file's colour is the colour drawn).

#include <gtest/gtest.h>

#include "look/colour_text.h"

namespace {

TEST(ColourText, ReadsSixAndEightDigitsInEitherCaseAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"#000000", true},   {"#ffFFff", true},    {"#12345678", true}, {"#FF1A00", true},
      {"000000", false},   {"#00000", false},    {"#0000000", false}, {"#000000000", false},
      {"#00000g", false},  {"# 000000", false},  {"#000000 ", false}, {"red", false},
      {"", false},         {"#", false},         {"#-10000", false},  {"#+1+1+1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(look::parseColour(c.text).has_value(), c.valid) << c.text;
  }
  EXPECT_FALSE(look::parseColour("#12345678", false)) << "no alpha where none is taken";
  const auto colour = look::parseColour("#FF000080");
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->red, 1.0f);
  EXPECT_EQ(colour->green, 0.0f);
  EXPECT_EQ(look::byteFromComponent(colour->alpha), 0x80u);
}

TEST(ColourText, EveryByteComesBackAndTheDesignComponentsStayExact) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(look::byteFromComponent(look::componentFromByte(byte)), byte) << byte;
  }
  // The design's components, written as bytes and read back, are the same floats.
  for (const float component : {0.0f, 0.1f, 0.2f, 0.5f, 0.8f, 1.0f}) {
    EXPECT_EQ(look::componentFromByte(look::byteFromComponent(component)), component) << component;
  }
  EXPECT_EQ(look::colourText({1.0f, 0.1f, 0.0f, 1.0f}), "#FF1A00");
  EXPECT_EQ(look::colourText({0.0f, 0.5f, 0.5f, 0.5f}), "#00808080");
}

}  // namespace
