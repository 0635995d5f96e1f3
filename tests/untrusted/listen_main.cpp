// untrusted_listen: listens on a loopback port (TCP and UDP) for a shell test. Prints the port
// on the first line at once, then waits for SIGTERM or SIGINT and prints on a second line how
// many connections and datagrams arrived.
#include <signal.h>

#include <cstdio>

#include "tests/untrusted/loopback_listener.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before the listener's thread starts, so only sigwait below takes them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  untrusted_test::LoopbackListener listener;
  std::printf("%d\n", listener.port());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  std::printf("%d\n", listener.contacts());
  return 0;
}
