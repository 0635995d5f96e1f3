// A deliberate data race in our own code, for the TSan build only: two threads add to one plain
// counter with no lock. race_canary_test.sh runs it with every race suppression the suite uses
// and expects the race detector's report, so suppressions that grow to hide our own races are
// noticed. It links ringbeat_audio, as every test program does, for the built-in suppressions.
#include <cstdio>
#include <thread>

#include "audio/engine.h"

namespace {

long plantedCounter = 0;  // written by both threads without synchronisation, on purpose

// noinline, so the report names this function in both threads' stacks.
[[gnu::noinline]] void addToPlantedCounter(int times) {
  for (int i = 0; i < times; ++i) plantedCounter = plantedCounter + 1;
}

}  // namespace

int main() {
  std::thread first(addToPlantedCounter, 100000);
  std::thread second(addToPlantedCounter, 100000);
  first.join();
  second.join();
  // Keeps the engine (and with it the built-in suppressions) linked in.
  audio::Engine engine;
  std::printf("counter %ld, engine error %d\n", plantedCounter, engine.errorGetCode());
  return 0;
}
