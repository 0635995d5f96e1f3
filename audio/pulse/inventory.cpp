#include "audio/pulse/inventory.h"

#include <utility>

namespace audio {

namespace {

// Shared by the three answers; the last one hands the whole over and frees it.
struct Query {
  InventoryDone done;
  PulseInventory answer;
  int pending = 3;
  bool ok = true;
};

void finishOne(Query* query, bool ok) {
  query->ok = query->ok && ok;
  if (--query->pending > 0) return;
  query->done(query->ok, query->answer);
  delete query;
}

void onServerInfo(pa_context*, const pa_server_info* info, void* opaque) {
  auto* query = static_cast<Query*>(opaque);
  if (info && info->default_sink_name) query->answer.inventory.defaultSink = info->default_sink_name;
  finishOne(query, info != nullptr);
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* opaque) {
  auto* query = static_cast<Query*>(opaque);
  if (eol != 0) return finishOne(query, eol > 0);
  ServerSink sink;
  sink.index = info->index;
  sink.name = info->name ? info->name : "";
  sink.description = info->description ? info->description : "";
  sink.monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
  sink.latencyUs = info->latency;
  query->answer.inventory.sinks.push_back(std::move(sink));
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* opaque) {
  auto* query = static_cast<Query*>(opaque);
  if (eol != 0) return finishOne(query, eol > 0);
  ServerSource source;
  source.index = info->index;
  source.name = info->name ? info->name : "";
  source.description = info->description ? info->description : "";
  source.monitorOfSink = info->monitor_of_sink;
  source.rateHz = static_cast<int>(info->sample_spec.rate);
  source.channels = info->sample_spec.channels;
  query->answer.inventory.sources.push_back(std::move(source));
  query->answer.sourceMaps.push_back(info->channel_map);
}

// A context that dies cancels its operations without their callbacks: the cancel is then the
// answer, so the query still ends and is freed.
void onOperationState(pa_operation* op, void* opaque) {
  if (pa_operation_get_state(op) == PA_OPERATION_CANCELLED) finishOne(static_cast<Query*>(opaque), false);
}

// An operation the context refused to start counts as a failed answer at once.
void started(Query* query, pa_operation* op) {
  if (op) {
    pa_operation_set_state_callback(op, &onOperationState, query);
    pa_operation_unref(op);
  } else {
    finishOne(query, false);
  }
}

}  // namespace

void queryInventoryLocked(pa_context* context, InventoryDone done) {
  auto* query = new Query;
  query->done = std::move(done);
  // The source list last: each started() may finish the query, and the last frees it.
  started(query, pa_context_get_server_info(context, &onServerInfo, query));
  started(query, pa_context_get_sink_info_list(context, &onSinkInfo, query));
  started(query, pa_context_get_source_info_list(context, &onSourceInfo, query));
}

}  // namespace audio
