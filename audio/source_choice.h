#pragma once
// Which of the sound server's sources a capture records, from what the server says it has:
// by name, or the default sink's monitor. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine.h"

namespace audio {

inline constexpr std::uint32_t kNoIndex = ~std::uint32_t{0};

struct ServerSink {
  std::uint32_t index = kNoIndex;
  std::string name;
  std::string description;
  std::string monitorSource;  // the source that carries what the sink plays
  std::uint64_t latencyUs = 0;  // what the sink reports: its samples' way to the speaker
};

struct ServerSource {
  std::uint32_t index = kNoIndex;
  std::string name;
  std::string description;
  std::uint32_t monitorOfSink = kNoIndex;  // the sink it is the monitor of; kNoIndex: none
  int rateHz = 0;
  int channels = 0;
};

// The server's sinks and sources and its default sink, as one answer.
struct ServerInventory {
  std::vector<ServerSink> sinks;
  std::vector<ServerSource> sources;
  std::string defaultSink;  // empty: the server has none
};

struct SourceChoice {
  const ServerSource* source = nullptr;  // into the inventory
  const ServerSink* monitoredSink = nullptr;  // the sink whose latency delays it; may be null
};

// requested empty: the monitor named by the default sink's monitor_source, never the default
// source (often a microphone). Otherwise a sink of that name (its monitor) before a source of
// that name. nullopt when there is no such sink or source (or no default sink). The pointers
// point into inventory.
std::optional<SourceChoice> chooseSource(const ServerInventory& inventory,
                                         const std::string& requested);

// The names chooseSource takes, for a listing: the monitors first (flagged; the default
// sink's monitor also as the default), then the other sources, each group in the server's
// order.
std::vector<SourceInfo> listedSources(const ServerInventory& inventory);

}  // namespace audio
