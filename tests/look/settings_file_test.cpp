// The settings file: the printed default gives the default look, keys win over the theme, and
// each kind of bad file gives one line naming the file, the line and the key while the file's
// good keys still count.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "look/colour_text.h"
#include "look/config_path.h"
#include "look/settings.h"
#include "look/settings_file.h"
#include "look/themes.h"
#include "tests/support/temp_file.h"

namespace {

// Every commented-out key of the printed file ("#name=value") set to the value it shows.
std::string uncommented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    const std::string line = text.substr(start, end + 1 - start);
    const std::size_t equals = line.find('=');
    const bool key = line.size() > 1 && line[0] == '#' && equals != std::string::npos &&
                     line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", 1) == equals;
    out += key ? line.substr(1) : line;
    start = end + 1;
  }
  return out;
}

TEST(SettingsFile, ThePrintedDefaultGivesTheDefaultLookAsPrintedAndWithEveryKeySet) {
  const std::string text = look::defaultSettingsText();
  for (const std::string& file : {text, uncommented(text)}) {
    const look::SettingsRead read = look::parseSettings(file, "ringbeat.conf");
    EXPECT_TRUE(read.problems.empty()) << read.problems.front();
    EXPECT_EQ(look::lookFor(read.settings), render::Look{});
  }
  // With every key set, the keys themselves carry the design's values, bit for bit.
  const look::SettingsRead all = look::parseSettings(uncommented(text), "ringbeat.conf");
  for (std::size_t i = 0; i < look::kColourKeyCount; ++i) {
    ASSERT_TRUE(all.settings.colours[i]) << look::kColourKeys[i].name << " is not in the file";
    EXPECT_EQ(*all.settings.colours[i], render::Look{}.*look::kColourKeys[i].member)
        << look::kColourKeys[i].name;
  }
  for (std::size_t i = 0; i < look::kFigureKeyCount; ++i) {
    EXPECT_TRUE(all.settings.figures[i]) << look::kFigureKeys[i].name << " is not in the file";
  }
  EXPECT_EQ(all.settings.lineWidthPx, look::kDefaultLineWidthPx);
  EXPECT_EQ(all.settings.span, 0.0f);
  EXPECT_EQ(all.settings.cover, "none");
  EXPECT_EQ(all.settings.progress, look::Progress::kNone);
}

TEST(SettingsFile, KeysWinOverTheThemeAndTheThemeGivesTheRest) {
  const look::SettingsRead read = look::parseSettings(
      "[look]\ntheme = ocean\n[colours]\npulse=#102030\n[figures]\ntriangle=false\n", "f");
  ASSERT_TRUE(read.problems.empty()) << read.problems.front();
  const render::Look look = look::lookFor(read.settings);
  render::Look expected = look::findTheme("ocean")->look;
  expected.pulse = *look::parseColour("#102030");
  expected.drawTriangle = false;
  EXPECT_EQ(look, expected);
  // The same keys over every theme, as t steps through them.
  const std::vector<render::Look> looks = look::looksForEveryTheme(read.settings);
  ASSERT_EQ(looks.size(), look::themes().size());
  for (const render::Look& each : looks) {
    EXPECT_EQ(each.pulse, expected.pulse);
    EXPECT_FALSE(each.drawTriangle);
  }
}

TEST(SettingsFile, EachMistakeIsOneLineNamingFileLineAndKeyAndTheGoodKeysStay) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"[colours]\npulse=#12\n", "my.conf:2: [colours] pulse: '#12' is not a colour: #RRGGBB or #RRGGBBAA"},
      {"[colours]\n\n# a comment\nring3-low=#FFFFFF\n",
       "my.conf:4: [colours] ring3-low: unknown key; [colours] has background, ring1-low, "
       "ring1-middle, ring1-high, ring2-low, ring2-middle, ring2-high, ring1-tip, ring2-tip, "
       "pulse, triangle-base, triangle-sides, title, title-outline"},
      {"[figures]\nrings = yes\n", "my.conf:2: [figures] rings: 'yes' is neither true nor false"},
      {"[look]\ntheme=plaid\n",
       "my.conf:2: [look] theme: 'plaid' is not a theme; the themes are classic, ember, ocean, "
       "forest, neon, mono, paper"},
      {"[look]\nscale=0.99\n", "my.conf:2: [look] scale: '0.99' is not a span: 0.1 to 0.95, or 0"},
      {"[look]\nscale=-0.5\n", "my.conf:2: [look] scale: '-0.5' is not a span"},
      {"[look]\ncolour=red\n", "my.conf:2: [look] colour: unknown key; [look] has theme, scale, gradient, glow, glow-radius and gain"},
      // An escaped line break in a value stays escaped: the message is still one line.
      {"[look]\ntheme=a\\nb\n", "my.conf:2: [look] theme: 'a\\x0Ab' is not a theme"},
      {"[video]\nline-width=17\n", "my.conf:2: [video] line-width: '17' is not a width from 1 to 16 pixels"},
      {"[video]\nline-width=2px\n", "my.conf:2: [video] line-width: '2px' is not a width from 1 to 16 pixels"},
      {"[video]\nbackground=\n", "my.conf:2: [video] background: needs an image file"},
      {"[window]\nline-width=0.5\n", "my.conf:2: [window] line-width: '0.5' is not a width from 1 to 16 pixels"},
      {"[window]\nantialias=on\n", "my.conf:2: [window] antialias: 'on' is neither true nor false"},
      {"[video]\nsize=720p\n", "my.conf:2: [video] size: unknown key; [video] has line-width, background, cover and progress"},
      {"[video]\ncover=\n", "my.conf:2: [video] cover: needs none, embedded or an image file"},
      {"[video]\nprogress=bar\n", "my.conf:2: [video] progress: 'bar' is not none, line, time or both"},
      {"[colors]\npulse=#FFFFFF\n",
       "my.conf:1: [colors]: unknown group; the groups are [look], [figures], [colours], [window] and [video]"},
      {"pulse=#FFFFFF\n[colours]\n", "my.conf:1: a key before any [group]"},
      {"[colours]\npulse #FFFFFF\n", "my.conf:2: not a [group], a key=value line or a # comment"},
      {"[colours\n", "my.conf:1: not a [group], a key=value line or a # comment"},
      {"[colours]\npulse=#FFFFFF\n\xff\xfe\n", "my.conf:3: is not UTF-8 text"},
      {"[colours]\npulse=#FF\0FFFF\n", "my.conf:2: holds a NUL byte"},
      {"[colours]\npulse=\\x\n", "my.conf:2: [colours] pulse: "},  // GLib's own words follow
  };
  for (const Case& c : cases) {
    // The text's own length: one case holds a NUL.
    const std::string text(c.text, std::char_traits<char>::length(c.text) +
                                       (std::string(c.problem).find("NUL") != std::string::npos
                                            ? std::string_view("FFFF\n").size() + 1
                                            : 0));
    const look::SettingsRead read = look::parseSettings(text, "my.conf");
    ASSERT_EQ(read.problems.size(), 1u) << c.text;
    EXPECT_EQ(read.problems[0].rfind(c.problem, 0), 0u) << read.problems[0];
    EXPECT_EQ(read.problems[0].find('\n'), std::string::npos);
  }

  // A wrong key leaves its default and the keys around it count.
  const look::SettingsRead mixed = look::parseSettings(
      "[colours]\npulse=#FFFFFF\nbackground=grey\n[figures]\nrings=false\n", "my.conf");
  ASSERT_EQ(mixed.problems.size(), 1u);
  EXPECT_EQ(mixed.problems[0].rfind("my.conf:3: [colours] background:", 0), 0u);
  const render::Look look = look::lookFor(mixed.settings);
  EXPECT_EQ(look.pulse, (render::Rgba{1, 1, 1, 1}));
  EXPECT_EQ(look.background, render::Look{}.background);
  EXPECT_FALSE(look.drawRings);

  // Several mistakes: one line each, in the file's order.
  const look::SettingsRead several =
      look::parseSettings("[video]\nline-width=0\n[colours]\npulse=x\n", "my.conf");
  ASSERT_EQ(several.problems.size(), 2u);
  EXPECT_EQ(several.problems[0].rfind("my.conf:2:", 0), 0u);
  EXPECT_EQ(several.problems[1].rfind("my.conf:4:", 0), 0u);
}

TEST(SettingsFile, EditorsHabitsAreAcceptedAndEveryMistakeIsNamedWhileTheRestCounts) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> problems;  // each the start of one problem, in this order
    const char* theme;                  // what the file's good lines give
    std::optional<render::Rgba> pulse;  // empty: the theme's
    bool drawRings;
  };
  const std::nullopt_t design = std::nullopt;
  const render::Rgba white{1, 1, 1, 1};
  const render::Rgba black{0, 0, 0, 1};
  const Case cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF[look]\ntheme=ocean\n", {}, "ocean", design, true},
      {"trailing spaces and tabs", "[look]  \ntheme = ocean  \t\n[colours]\npulse=#FFFFFF \n",
       {}, "ocean", white, true},
      {"CRLF line ends", "[look]\r\ntheme=ocean\r\n", {}, "ocean", design, true},
      {"a mistake on every kind of line, the good lines kept",
       "pulse=#000000\n[colours]\npulse #000000\npulse=#FFFFFF\n[colours\n\xff\xfe\nx]=1\n"
       "[figures]\nrings=maybe\n[look]\ntheme=ocean\n",
       {"my.conf:1: a key before any [group]",
        "my.conf:3: not a [group], a key=value line or a # comment",
        "my.conf:5: not a [group], a key=value line or a # comment",
        "my.conf:6: is not UTF-8 text", "my.conf:7: Invalid key name",
        "my.conf:9: [figures] rings: 'maybe' is neither true nor false"},
       "ocean", white, true},
      {"a NUL on one line", std::string("[look]\ntheme=mono\0x\ntheme=ocean\n", 32),
       {"my.conf:2: holds a NUL byte"}, "ocean", design, true},
      {"a key given twice: named, the last counts",
       "[colours]\npulse=#FFFFFF\n[figures]\nrings=false\n[colours]\npulse = #000000\n",
       {"my.conf:5: [colours]: a second time (first on line 1); its keys join the first's",
        "my.conf:6: [colours] pulse: a second time (first on line 2); the last one counts"},
       "classic", black, false},
      {"a key twice in one group", "[look]\ntheme=mono\ntheme=ocean\n",
       {"my.conf:3: [look] theme: a second time (first on line 2); the last one counts"},
       "ocean", design, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const look::SettingsRead read = look::parseSettings(c.text, "my.conf");
    ASSERT_EQ(read.problems.size(), c.problems.size())
        << (read.problems.empty() ? "" : read.problems.front());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(read.problems[i].rfind(c.problems[i], 0), 0u) << read.problems[i];
    }
    EXPECT_EQ(read.settings.theme, c.theme);
    const render::Look look = look::lookFor(read.settings);
    EXPECT_EQ(look.pulse, c.pulse.value_or(look::findTheme(c.theme)->look.pulse));
    EXPECT_EQ(look.drawRings, c.drawRings);
  }
}

TEST(SettingsFile, TheBackgroundIsFoundBesideTheFileAndKnowsItsLine) {
  struct Case {
    const char* fileName;
    const char* value;
    const char* background;
  };
  const Case cases[] = {
      {"/etc/xdg/ringbeat/my.conf", "pictures/sky.png", "/etc/xdg/ringbeat/pictures/sky.png"},
      {"conf/my.conf", "sky.png", "conf/sky.png"},
      {"my.conf", "sky.png", "sky.png"},
      {"/etc/my.conf", "/srv/sky.png", "/srv/sky.png"},
      {"/etc/my.conf", "transparent", "transparent"},
  };
  for (const Case& c : cases) {
    const look::SettingsRead read =
        look::parseSettings(std::string("[look]\n\n[video]\nbackground = ") + c.value + "\n", c.fileName);
    ASSERT_TRUE(read.problems.empty()) << read.problems.front();
    EXPECT_EQ(read.settings.background, c.background);
    EXPECT_EQ(read.settings.backgroundKey, std::string(c.fileName) + ":4: [video] background");
  }
  // The cover's image the same; its words stay words.
  const Case covers[] = {
      {"conf/my.conf", "sky.png", "conf/sky.png"},
      {"/etc/my.conf", "/srv/sky.png", "/srv/sky.png"},
      {"/etc/my.conf", "embedded", "embedded"},
      {"/etc/my.conf", "none", "none"},
  };
  for (const Case& c : covers) {
    const look::SettingsRead read =
        look::parseSettings(std::string("[video]\n\ncover = ") + c.value + "\n", c.fileName);
    ASSERT_TRUE(read.problems.empty()) << read.problems.front();
    EXPECT_EQ(read.settings.cover, c.background);
    EXPECT_EQ(read.settings.coverKey, std::string(c.fileName) + ":3: [video] cover");
  }
}

TEST(SettingsFile, ThePrintedSettingsAreTheChosenThemesAndTheFilesKeys) {
  look::Settings settings;
  settings.theme = "ocean";
  for (std::size_t i = 0; i < look::kColourKeyCount; ++i) {
    if (std::string(look::kColourKeys[i].name) == "pulse") settings.colours[i] = render::Rgba{1, 1, 1, 1};
  }
  settings.lineWidthPx = 3.0f;
  const std::string text = look::settingsText(settings);
  EXPECT_NE(text.find("\ntheme=ocean\n"), std::string::npos);
  EXPECT_NE(text.find("\npulse=#FFFFFF\n"), std::string::npos) << "the given key is set";
  EXPECT_NE(text.find("\n#ring1-low=#00C8FF\n"), std::string::npos) << "ocean's own value, commented";
  EXPECT_NE(text.find("\nline-width=3\n"), std::string::npos);
  // Read back, it draws what the settings draw.
  const look::SettingsRead read = look::parseSettings(text, "printed.conf");
  ASSERT_TRUE(read.problems.empty()) << read.problems.front();
  EXPECT_EQ(look::lookFor(read.settings), look::lookFor(settings));
  EXPECT_EQ(read.settings.lineWidthPx, 3.0f);
  EXPECT_EQ(look::defaultSettingsText(), look::settingsText(look::Settings{}));
}

TEST(SettingsFile, FilesThatCannotBeReadCountForNothingAndSaySo) {
  const std::filesystem::path dir = test_support::tempFile("settings");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  const std::filesystem::path missing = dir / "missing.conf";
  EXPECT_TRUE(look::readSettingsFile(missing, true).problems.empty()) << "the default file may be absent";
  const look::SettingsRead absent = look::readSettingsFile(missing, false);
  ASSERT_EQ(absent.problems.size(), 1u);
  EXPECT_EQ(absent.problems[0], missing.string() + ": cannot be read: No such file or directory");

  const look::SettingsRead folder = look::readSettingsFile(dir, false);
  ASSERT_EQ(folder.problems.size(), 1u);
  EXPECT_EQ(folder.problems[0], dir.string() + ": is not a file");

  const std::filesystem::path huge = dir / "huge.conf";
  {
    std::ofstream out(huge);
    out << "[colours]\npulse=#FFFFFF\n" << std::string(look::kMaxSettingsBytes, '#') << "\n";
  }
  const look::SettingsRead big = look::readSettingsFile(huge, false);
  ASSERT_EQ(big.problems.size(), 1u);
  EXPECT_EQ(big.problems[0], huge.string() + ": is larger than 64 KiB; a settings file is a few lines");
  EXPECT_EQ(look::lookFor(big.settings), render::Look{});

  const std::filesystem::path good = dir / "good.conf";
  { std::ofstream(good) << "[look]\ntheme=mono\n"; }
  EXPECT_EQ(look::readSettingsFile(good, false).settings.theme, "mono");
  // --no-config reads nothing, --config reads its file, the default file is read when there.
  EXPECT_EQ(look::loadSettings(good, true, good).settings.theme, "classic");
  EXPECT_EQ(look::loadSettings(good, false, missing).settings.theme, "mono");
  EXPECT_EQ(look::loadSettings(std::nullopt, false, good).settings.theme, "mono");
  EXPECT_TRUE(look::loadSettings(std::nullopt, false, missing).problems.empty());
  EXPECT_EQ(look::loadSettings(missing, false, good).problems.size(), 1u);
  std::filesystem::remove_all(dir);
}

TEST(SettingsFile, TheDefaultFileFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/ringbeat/ringbeat.conf"},
      {nullptr, "/home/u", "/home/u/.config/ringbeat/ringbeat.conf"},
      {"", "/home/u", "/home/u/.config/ringbeat/ringbeat.conf"},
      {"relative", "/home/u", "/home/u/.config/ringbeat/ringbeat.conf"},
      {nullptr, nullptr, nullptr},
      {nullptr, "relative", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = look::defaultSettingsPath(c.xdg, c.home);
    if (!c.expected) {
      EXPECT_FALSE(path) << *path;
    } else {
      ASSERT_TRUE(path);
      EXPECT_EQ(path->string(), c.expected);
    }
  }
}

TEST(Themes, EveryThemeHasItsOwnNameAndLookAndClassicIsTheDesign) {
  const auto all = look::themes();
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all.front().name, look::kDefaultTheme);
  EXPECT_EQ(all.front().look, render::Look{});
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(look::findTheme(all[i].name), &all[i]);
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_NE(std::string(all[i].name), all[j].name);
      EXPECT_NE(all[i].look, all[j].look) << all[i].name << " and " << all[j].name;
    }
  }
  EXPECT_EQ(look::findTheme("Classic"), nullptr);
}

}  // namespace
