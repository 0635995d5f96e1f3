// untrusted_listen: listens on a loopback port (TCP and UDP) for a shell test. Prints the port
// on the first line at once; then, on each SIGUSR1, a line with how many connections and
// datagrams have arrived so far; on SIGTERM or SIGINT, that line once more and exits.
#include <signal.h>

#include <cstdio>

#include "tests/untrusted/loopback_listener.h"

int main() {
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGTERM);
  sigaddset(&wanted, SIGINT);
  sigaddset(&wanted, SIGUSR1);
  // Blocked before the listener's thread starts, so only sigwait below takes them.
  pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
  untrusted_test::LoopbackListener listener;
  std::printf("%d\n", listener.port());
  std::fflush(stdout);
  for (;;) {
    int signal = 0;
    sigwait(&wanted, &signal);
    std::printf("%d\n", listener.contacts());
    std::fflush(stdout);
    if (signal != SIGUSR1) return 0;
  }
}
