#include "programs/ringbeat/ending_signals.h"

#include <GL/freeglut.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>

namespace {

// Often enough that the end comes within a frame or five; rare enough to cost nothing at rest.
constexpr unsigned kSignalWatchPeriodMs = 100;

std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void noteEndingSignal(int signal) { pendingSignal.store(signal, std::memory_order_relaxed); }

void watchSignals(int) {
  if (const int signal = pendingSignal.load(std::memory_order_relaxed); signal != 0) {
    // As freeglut's own end after q, but with the signal's code.
    std::exit(128 + signal);
  }
  glutTimerFunc(kSignalWatchPeriodMs, watchSignals, 0);
}

}  // namespace

void catchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = noteEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a system call that the signal interrupts goes on
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void watchEndingSignals() { glutTimerFunc(kSignalWatchPeriodMs, watchSignals, 0); }
