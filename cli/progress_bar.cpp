#include "cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace cli {

std::string clockText(double seconds) {
  const long total = static_cast<long>(std::max(seconds, 0.0) + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

namespace {

// Columns of the terminal on standard error; 80 when it does not say.
int terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

ProgressBar::ProgressBar(double mediaSeconds, int widthChars)
    : mediaSeconds_(mediaSeconds), widthChars_(std::clamp(widthChars, 1, 80)) {}

std::string ProgressBar::line(double fraction, const std::string& detail,
                              double elapsedSeconds, int columns) const {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // The rest takes as long again per share as the part done took.
  const double left = fraction > 0 ? elapsedSeconds * (1.0 - fraction) / fraction : 0.0;
  char speed[48] = "";
  if (mediaSeconds_ > 0 && elapsedSeconds > 0) {
    std::snprintf(speed, sizeof speed, "  %.1fx real time", fraction * mediaSeconds_ / elapsedSeconds);
  }
  char text[256];
  std::snprintf(text, sizeof text, " %3d%%%s%s%s  %s left", static_cast<int>(fraction * 100.0),
                detail.empty() ? "" : "  ", detail.c_str(), speed, clockText(left).c_str());
  std::string shown(text);
  const int room = columns - 1 - static_cast<int>(shown.size()) - 2;  // 2: the brackets
  const int barWidth = std::min(widthChars_, room);
  if (barWidth >= 5) {
    const int filled = static_cast<int>(fraction * barWidth);
    shown = "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "]" + shown;
  } else {
    shown.erase(0, 1);
  }
  const auto most = static_cast<std::size_t>(std::max(columns - 1, 0));
  if (shown.size() > most) shown.resize(most);
  return shown;
}

void ProgressBar::update(double fraction, const std::string& detail) {
  const auto now = Clock::now();
  if (fraction < 1.0 && now - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = now;
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  // \033[K clears what a longer earlier line left on the right.
  std::fprintf(stderr, "\r%s\033[K", line(fraction, detail, elapsed, terminalColumns()).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (drawn_) std::fputc('\n', stderr);
}

}  // namespace cli
