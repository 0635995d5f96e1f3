#pragma once
// The offline programs' progress line on standard error: a bar, the share done, the speed as a
// multiple of real time (when the input's length is known) and the time left, redrawn in place
// at most 10 times a second, within the terminal's width.

#include <chrono>
#include <string>

namespace cli {

// "m:ss", or "h:mm:ss" from an hour on; seconds rounded to the nearest, >= 0.
std::string clockText(double seconds);

class ProgressBar {
 public:
  // mediaSeconds: how long the whole input plays, for the speed; 0 when not known.
  // widthChars: the bar's own width between its brackets, 1..80.
  explicit ProgressBar(double mediaSeconds, int widthChars = 40);

  // fraction: 0..1 of the input done. detail, if not empty, is shown after the percentage
  // ("120/600 frames"). Skips the redraw when the last one is under 100 ms old, unless done.
  void update(double fraction, const std::string& detail = {});

  // Ends the line, if anything was drawn.
  void finish();

  // The line update() draws (without the carriage return before and the clearing after), for
  // the given elapsed time and a terminal columns wide: at most columns - 1 characters (a line
  // that fills the width makes the terminal wrap, and each redraw would leave a line behind),
  // the bar narrowed first, then dropped, then the text cut.
  std::string line(double fraction, const std::string& detail, double elapsedSeconds,
                   int columns) const;

 private:
  using Clock = std::chrono::steady_clock;
  double mediaSeconds_;
  int widthChars_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point shown_{};
  bool drawn_ = false;
};

}  // namespace cli
