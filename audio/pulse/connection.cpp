#include "audio/pulse/connection.h"

#include <algorithm>

namespace audio {

namespace {

// libpulse keeps its monotonic-clock flag for timevals to itself: the wall clock it is.
const struct timeval* fromNow(struct timeval* when, pa_usec_t delayUs) {
  pa_gettimeofday(when);
  return pa_timeval_add(when, delayUs);
}

}  // namespace

pa_time_event* newLoopTimer(pa_mainloop_api* api, pa_usec_t delayUs, pa_time_event_cb_t callback,
                            void* opaque) {
  struct timeval when {};
  return api->time_new(api, fromNow(&when, delayUs), callback, opaque);
}

void restartLoopTimer(pa_mainloop_api* api, pa_time_event* timer, pa_usec_t delayUs) {
  struct timeval when {};
  api->time_restart(timer, fromNow(&when, delayUs));
}

bool PulseConnection::connect() {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  // Made now, disabled (no time), so that a retry later never depends on an allocation.
  retry_ = api()->time_new(api(), nullptr, &PulseConnection::onRetryTimer, this);
  if (!retry_) return false;
  context_ = pa_context_new(api(), "ringbeat");
  if (!context_) return false;
  if (pa_threaded_mainloop_start(loop_) < 0) return false;
  pa_threaded_mainloop_lock(loop_);
  pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
  const bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
                     waitLocked(loop_, [&] {
                       const pa_context_state_t state = pa_context_get_state(context_);
                       return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                     }) &&
                     pa_context_get_state(context_) == PA_CONTEXT_READY;
  everReady_ = ready;
  if (ready) subscribeLocked();
  pa_threaded_mainloop_unlock(loop_);
  return ready;
}

void PulseConnection::addListenerLocked(ServerListener* listener) { listeners_.push_back(listener); }

void PulseConnection::removeListenerLocked(ServerListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  retrying_.erase(std::remove(retrying_.begin(), retrying_.end(), listener), retrying_.end());
}

void PulseConnection::retryLaterLocked(ServerListener* listener) {
  if (closing_) return;
  if (std::find(retrying_.begin(), retrying_.end(), listener) == retrying_.end()) {
    retrying_.push_back(listener);
  }
  armRetryLocked();
}

void PulseConnection::onContextState(pa_context* context, void* opaque) {
  auto* self = static_cast<PulseConnection*>(opaque);
  if (context != self->context_ || self->closing_ || !self->everReady_) return;
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY && self->lost_) {
    self->lost_ = false;
    self->subscribeLocked();
    // Every listener is offered the new context; those that fail on it ask again.
    self->retrying_.clear();
    const std::vector<ServerListener*> told = self->listeners_;
    for (ServerListener* listener : told) listener->onServerBack(context);
  } else if (!PA_CONTEXT_IS_GOOD(state)) {
    self->lost_ = true;
    self->armRetryLocked();
  }
}

// With the server lost: a fresh context each time (a failed one cannot be connected again).
// Connecting to a local socket answers at once, so the loop never waits here. With the server
// there: the listeners that asked are offered its context again.
void PulseConnection::onRetryTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                   void* opaque) {
  auto* self = static_cast<PulseConnection*>(opaque);
  if (self->closing_) return;
  if (!self->lost_) {
    if (self->retrying_.empty()) return;
    if (pa_context_get_state(self->context_) != PA_CONTEXT_READY) return self->armRetryLocked();
    std::vector<ServerListener*> due;
    due.swap(self->retrying_);
    for (ServerListener* listener : due) listener->onServerBack(self->context_);
    return;
  }
  self->dropContextLocked();
  self->context_ = pa_context_new(self->api(), "ringbeat");
  if (!self->context_) return self->armRetryLocked();
  pa_context_set_state_callback(self->context_, &PulseConnection::onContextState, self);
  if (pa_context_connect(self->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    self->armRetryLocked();
  }
}

void PulseConnection::armRetryLocked() { restartLoopTimer(api(), retry_, kRetryIntervalUs); }

// One subscription per context, told to every listener: a capture follows the default sink
// and its latency through it, a playback its stream's volume as the mixer sets it.
void PulseConnection::subscribeLocked() {
  pa_context_set_subscribe_callback(context_, &PulseConnection::onServerEvent, this);
  const auto mask = static_cast<pa_subscription_mask_t>(
      PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER |
      PA_SUBSCRIPTION_MASK_SINK_INPUT);
  if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
}

void PulseConnection::onServerEvent(pa_context* context, pa_subscription_event_type_t type,
                                    std::uint32_t index, void* opaque) {
  auto* self = static_cast<PulseConnection*>(opaque);
  if (context != self->context_ || self->closing_) return;
  const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) return;
    for (ServerListener* listener : self->listeners_) listener->onSinkInputChanged(index);
    return;
  }
  for (ServerListener* listener : self->listeners_) listener->onServerChanged();
}

// Streams made on the old context hold references of their own to it.
void PulseConnection::dropContextLocked() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseConnection::shutdown() {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  closing_ = true;
  if (retry_) {
    api()->time_free(retry_);
    retry_ = nullptr;
  }
  dropContextLocked();
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

}  // namespace audio
