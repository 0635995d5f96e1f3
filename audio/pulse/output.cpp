#include "audio/pulse/output.h"

#include "audio/engine.h"
#include "audio/pulse/capture.h"
#include "audio/pulse/connection.h"
#include "audio/pulse/playback.h"

namespace audio {

namespace {

// The device: one connection, shared by the playback streams and the captures made on it.
class PulseOutput final : public OutputDevice {
 public:
  // Returns kOk once connected to a running server.
  int connect() { return connection_.connect() ? kOk : kErrorDevice; }

  std::unique_ptr<Playback> play(const PlaybackSource& source, int* error) override {
    return startPulsePlayback(connection_, source, error);
  }

  std::unique_ptr<Capture> capture(const std::string& sourceName, int* error) override {
    return startPulseCapture(connection_, sourceName, error);
  }

  bool listSources(std::vector<SourceInfo>* sources, int* error) override {
    return listPulseSources(connection_, sources, error);
  }

  void shutdown() override { connection_.shutdown(); }

 private:
  PulseConnection connection_;
};

}  // namespace

std::unique_ptr<OutputDevice> makePulseOutput() {
  auto output = std::make_unique<PulseOutput>();
  if (output->connect() != kOk) {
    output->shutdown();
    return nullptr;
  }
  return output;
}

}  // namespace audio
