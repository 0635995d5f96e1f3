#include "audio/source_choice.h"

namespace audio {

namespace {

const ServerSink* sinkByName(const ServerInventory& inventory, const std::string& name) {
  for (const ServerSink& sink : inventory.sinks) {
    if (sink.name == name) return &sink;
  }
  return nullptr;
}

const ServerSink* sinkByIndex(const ServerInventory& inventory, std::uint32_t index) {
  if (index == kNoIndex) return nullptr;
  for (const ServerSink& sink : inventory.sinks) {
    if (sink.index == index) return &sink;
  }
  return nullptr;
}

const ServerSource* sourceByName(const ServerInventory& inventory, const std::string& name) {
  for (const ServerSource& source : inventory.sources) {
    if (source.name == name) return &source;
  }
  return nullptr;
}

// A sink's monitor as the server names it; a sink without one offers nothing to record.
std::optional<SourceChoice> monitorOf(const ServerInventory& inventory, const ServerSink* sink) {
  if (!sink || sink->monitorSource.empty()) return std::nullopt;
  const ServerSource* monitor = sourceByName(inventory, sink->monitorSource);
  if (!monitor) return std::nullopt;
  return SourceChoice{monitor, sink};
}

}  // namespace

std::optional<SourceChoice> chooseSource(const ServerInventory& inventory,
                                         const std::string& requested) {
  if (requested.empty()) {
    if (inventory.defaultSink.empty()) return std::nullopt;
    return monitorOf(inventory, sinkByName(inventory, inventory.defaultSink));
  }
  if (const ServerSink* sink = sinkByName(inventory, requested)) return monitorOf(inventory, sink);
  const ServerSource* source = sourceByName(inventory, requested);
  if (!source) return std::nullopt;
  return SourceChoice{source, sinkByIndex(inventory, source->monitorOfSink)};
}

std::vector<SourceInfo> listedSources(const ServerInventory& inventory) {
  const std::optional<SourceChoice> fallback = chooseSource(inventory, "");
  std::vector<SourceInfo> listed;
  for (const bool monitors : {true, false}) {
    for (const ServerSource& source : inventory.sources) {
      if ((source.monitorOfSink != kNoIndex) != monitors) continue;
      SourceInfo info;
      info.name = source.name;
      info.description = source.description;
      info.monitor = monitors;
      info.defaultMonitor = fallback && fallback->source == &source;
      listed.push_back(std::move(info));
    }
  }
  return listed;
}

}  // namespace audio
