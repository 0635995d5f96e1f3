// The look's options: each value the option takes lands on its settings key and wins over the
// file's; each it refuses says what the option takes.

#include "look/look_options.h"

#include <gtest/gtest.h>

#include <string>

#include "look/colour_text.h"
#include "look/settings_file.h"

namespace {

TEST(LookOptions, ValuesOverTheFilesKeysAndRefusalsNamingTheOption) {
  const look::SettingsRead read = look::parseSettings(
      "[look]\nglow=2\nglow-radius=8\ngain=off\n[colours]\npulse=#102030\n", "f");
  ASSERT_TRUE(read.problems.empty()) << read.problems.front();
  look::LookOptions options;
  std::string message;
  for (const auto& [name, value] : {std::pair{"--glow", "0.5"}, {"--glow-radius", "30"},
                                    {"--gain", "auto"}, {"--colour", "pulse=#00FF00"},
                                    {"--colour", "ring1-low=#FFFFFF80"},
                                    {"--figure", "pulse=true"}, {"--figure", "pulse=false"},
                                    {"--figure", "rings=false"}}) {
    ASSERT_TRUE(look::isLookOption(name)) << name;
    ASSERT_TRUE(look::readLookOption(name, value, &options, &message)) << name << " " << message;
  }
  look::Settings settings = read.settings;
  options.applyTo(settings);
  const render::Look got = look::lookFor(settings);
  render::Look want = look::lookFor(read.settings);
  want.glow = 0.5f;
  want.glowRadius = 30.0f;
  want.autoGain = true;
  want.pulse = *look::parseColour("#00FF00");
  want.ring1Low = *look::parseColour("#FFFFFF80");
  want.drawPulse = false;
  want.drawRings = false;
  EXPECT_EQ(got, want);

  // name ; value ; the message's start
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } refused[] = {
      {"--glow", "4.5", "--glow takes a gain from 0 to 4, not '4.5'"},
      {"--glow", "-1", "--glow takes a gain from 0 to 4"},
      {"--glow-radius", "0.5", "--glow-radius takes pixels from 1 to 64, not '0.5'"},
      {"--glow-radius", "65", "--glow-radius takes pixels from 1 to 64"},
      {"--gain", "on", "--gain takes auto or off, not 'on'"},
      {"--colour", "pulse", "--colour pulse= takes #RRGGBB or #RRGGBBAA, not ''"},
      {"--colour", "pulse=red", "--colour pulse= takes #RRGGBB or #RRGGBBAA, not 'red'"},
      {"--colour", "puls=#FFFFFF", "--colour takes NAME=#RRGGBB with a NAME of [colours] (background, "},
      {"--colour", "", "--colour takes NAME=#RRGGBB"},
      {"--figure", "pulse=no", "--figure pulse= takes true or false, not 'no'"},
      {"--figure", "pulse", "--figure pulse= takes true or false, not ''"},
      {"--figure", "ring=false", "--figure takes NAME=true|false with a NAME of [figures] (rings, pulse, triangle), not 'ring=false'"},
  };
  for (const auto& row : refused) {
    look::LookOptions none;
    message.clear();
    EXPECT_FALSE(look::readLookOption(row.name, row.value, &none, &message)) << row.name << " " << row.value;
    EXPECT_TRUE(message.starts_with(row.message)) << message;
  }
}

}  // namespace
