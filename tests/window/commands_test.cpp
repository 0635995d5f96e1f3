#include "window/commands.h"
#include "window/pausable_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using window::DoubleClickDetector;
using window::WindowCommand;

constexpr int kLimitMs = DoubleClickDetector::kDoubleClickMs;
constexpr int kSlopPx = DoubleClickDetector::kDoubleClickSlopPx;
constexpr unsigned char kCtrl(char letter) { return static_cast<unsigned char>(letter & 0x1f); }

struct KeyCase {
  std::string name;
  unsigned char key;
  bool ctrlHeld;
  WindowCommand expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyMapTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, CommandOfTheKey) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(window::commandForKey(c.key, c.ctrlHeld), c.expected);
}

// freeglut hands a Ctrl combination over as its control character (Ctrl+Q as 17, Ctrl+F as 6),
// with Ctrl in the modifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    testing::Values(
        KeyCase{"q", 'q', false, WindowCommand::kQuit},
        KeyCase{"ShiftQ", 'Q', false, WindowCommand::kQuit},
        KeyCase{"CtrlQ", kCtrl('q'), true, WindowCommand::kQuit},
        KeyCase{"CtrlShiftQ", kCtrl('Q'), true, WindowCommand::kQuit},
        KeyCase{"f", 'f', false, WindowCommand::kToggleFullscreen},
        KeyCase{"ShiftF", 'F', false, WindowCommand::kToggleFullscreen},
        // Ctrl combinations other than Ctrl+Q are left free, whichever way they arrive.
        KeyCase{"CtrlF", kCtrl('f'), true, WindowCommand::kNone},
        KeyCase{"fWithCtrlHeld", 'f', true, WindowCommand::kNone},
        KeyCase{"t", 't', false, WindowCommand::kNextTheme},
        KeyCase{"ShiftT", 'T', false, WindowCommand::kNextTheme},
        KeyCase{"CtrlT", kCtrl('t'), true, WindowCommand::kNone},
        KeyCase{"Escape", 27, false, WindowCommand::kLeaveFullscreen},
        KeyCase{"CtrlEscape", 27, true, WindowCommand::kLeaveFullscreen},
        KeyCase{"Space", ' ', false, WindowCommand::kPlayPause},
        KeyCase{"k", 'k', false, WindowCommand::kPlayPause},
        KeyCase{"CtrlSpace", ' ', true, WindowCommand::kNone},
        KeyCase{"Digit0", '0', false, WindowCommand::kVolumeUp},
        KeyCase{"Digit9", '9', false, WindowCommand::kVolumeDown},
        KeyCase{"n", 'n', false, WindowCommand::kNextTrack},
        KeyCase{"p", 'p', false, WindowCommand::kPreviousTrack},
        KeyCase{"CtrlP", kCtrl('p'), true, WindowCommand::kNone},
        KeyCase{"ShiftL", 'L', false, WindowCommand::kCycleLoop},
        KeyCase{"l", 'l', false, WindowCommand::kNone},
        KeyCase{"s", 's', false, WindowCommand::kToggleShuffle},
        KeyCase{"Return", '\r', false, WindowCommand::kNone},
        KeyCase{"Digit1", '1', false, WindowCommand::kNone},
        KeyCase{"Delete", 127, false, WindowCommand::kNone}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(SpecialKeyMap, CommandOfTheKey) {
  using window::SpecialKey;
  struct Case {
    SpecialKey key;
    bool shiftHeld;
    WindowCommand expected;
  };
  const Case cases[] = {
      {SpecialKey::kF11, false, WindowCommand::kToggleFullscreen},
      {SpecialKey::kLeft, false, WindowCommand::kSeekBack},
      {SpecialKey::kRight, false, WindowCommand::kSeekForward},
      {SpecialKey::kLeft, true, WindowCommand::kSeekBackLong},
      {SpecialKey::kRight, true, WindowCommand::kSeekForwardLong},
      {SpecialKey::kHome, false, WindowCommand::kSeekToStart},
      {SpecialKey::kUp, false, WindowCommand::kVolumeUp},
      {SpecialKey::kDown, false, WindowCommand::kVolumeDown},
      {SpecialKey::kPageDown, false, WindowCommand::kNextTrack},
      {SpecialKey::kPageUp, false, WindowCommand::kPreviousTrack},
      {SpecialKey::kOther, false, WindowCommand::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.key) << (c.shiftHeld ? " with Shift" : ""));
    EXPECT_EQ(window::commandForSpecialKey(c.key, c.shiftHeld), c.expected);
  }
}

// The window carries out its own commands and hands the player's to its host.
TEST(WindowCommands, PlayerCommandsGoToTheHost) {
  EXPECT_FALSE(window::isPlayerCommand(WindowCommand::kQuit));
  EXPECT_FALSE(window::isPlayerCommand(WindowCommand::kToggleFullscreen));
  EXPECT_FALSE(window::isPlayerCommand(WindowCommand::kNone));
  EXPECT_TRUE(window::isPlayerCommand(WindowCommand::kPlayPause));
  EXPECT_TRUE(window::isPlayerCommand(WindowCommand::kNextTrack));
}

struct Press {
  int timeMs, x, y;
  bool completesDouble;
};

struct ClickCase {
  std::string name;
  std::vector<Press> presses;  // one detector, in this order
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class DoubleClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(DoubleClickTest, WhichPressesCompleteADoubleClick) {
  DoubleClickDetector detector;
  const ClickCase& c = GetParam();
  for (std::size_t i = 0; i < c.presses.size(); ++i) {
    const Press& p = c.presses[i];
    EXPECT_EQ(detector.press(p.timeMs, p.x, p.y), p.completesDouble)
        << "press " << i + 1 << " at " << p.timeMs << " ms, (" << p.x << ", " << p.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, DoubleClickTest,
    testing::Values(
        ClickCase{"OnePress", {{1000, 50, 50, false}}},
        ClickCase{"TwoAtOnePlace", {{1000, 50, 50, false}, {1120, 50, 50, true}}},
        // The time limit is inclusive; one millisecond more is two single clicks.
        ClickCase{"AtTheTimeLimit", {{1000, 50, 50, false}, {1000 + kLimitMs, 50, 50, true}}},
        ClickCase{"PastTheTimeLimit",
                  {{1000, 50, 50, false}, {1000 + kLimitMs + 1, 50, 50, false}}},
        // The slop is inclusive, on each axis and in each direction.
        ClickCase{"RightAtTheSlop", {{0, 50, 50, false}, {100, 50 + kSlopPx, 50, true}}},
        ClickCase{"RightPastTheSlop", {{0, 50, 50, false}, {100, 50 + kSlopPx + 1, 50, false}}},
        ClickCase{"LeftAtTheSlop", {{0, 50, 50, false}, {100, 50 - kSlopPx, 50, true}}},
        ClickCase{"LeftPastTheSlop", {{0, 50, 50, false}, {100, 50 - kSlopPx - 1, 50, false}}},
        ClickCase{"DownAtTheSlop", {{0, 50, 50, false}, {100, 50, 50 + kSlopPx, true}}},
        ClickCase{"DownPastTheSlop", {{0, 50, 50, false}, {100, 50, 50 + kSlopPx + 1, false}}},
        ClickCase{"UpPastTheSlop", {{0, 50, 50, false}, {100, 50, 50 - kSlopPx - 1, false}}},
        ClickCase{"DiagonalAtTheSlop",
                  {{0, 50, 50, false}, {100, 50 + kSlopPx, 50 - kSlopPx, true}}},
        // A third quick press starts a new pair: it is no double-click, and a fourth completes
        // that pair.
        ClickCase{"ThirdPress",
                  {{0, 50, 50, false}, {100, 50, 50, true}, {200, 50, 50, false},
                   {300, 50, 50, true}, {400, 50, 50, false}}},
        // A press too late or too far for the one before is the first of a new pair, measured
        // from itself.
        ClickCase{"LateSecondStartsAPair",
                  {{0, 50, 50, false}, {500, 50, 50, false}, {500 + kLimitMs, 50, 50, true}}},
        ClickCase{"FarSecondStartsAPair",
                  {{0, 10, 10, false}, {100, 80, 80, false}, {200, 80 + kSlopPx, 80, true}}}),
    [](const testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The figures' clock stands while paused and goes on from the same moment: the first frame
// after a resume moves the figures by the time since the last frame before the pause, not by
// the pause's length.
TEST(PausableClock, StandsWhilePausedAndGoesOnWithoutAJump) {
  window::PausableClock clock;
  EXPECT_EQ(clock.elapsedMs(1000), 1000);
  clock.pause(1020);
  clock.pause(1500);  // a second pause changes nothing
  EXPECT_EQ(clock.elapsedMs(1500), 1020);
  EXPECT_EQ(clock.elapsedMs(9000), 1020);
  clock.resume(9000);
  clock.resume(9500);  // nor a second resume
  EXPECT_EQ(clock.elapsedMs(9020), 1040);
  clock.pause(10'000);
  clock.resume(12'000);
  EXPECT_EQ(clock.elapsedMs(12'000), 1000 + 20 + (10'000 - 9000));
}

}  // namespace
