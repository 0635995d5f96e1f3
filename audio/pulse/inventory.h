#pragma once
// The sound server's sinks, sources and default sink, asked for in one go through libpulse's
// introspection calls.

#include <pulse/pulseaudio.h>

#include <functional>
#include <vector>

#include "audio/source_choice.h"

namespace audio {

// What the server answered; sourceMaps[i] is the channel map of inventory.sources[i].
struct PulseInventory {
  ServerInventory inventory;
  std::vector<pa_channel_map> sourceMaps;
};

// Asks context for its server info, sinks and sources; done(ok, answer) runs once on the
// main-loop thread when all three have answered (ok false when one failed or the context died
// meanwhile), or at once when the context cannot ask. Main loop locked.
using InventoryDone = std::function<void(bool ok, PulseInventory& answer)>;
void queryInventoryLocked(pa_context* context, InventoryDone done);

}  // namespace audio
