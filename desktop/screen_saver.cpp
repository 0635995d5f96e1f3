#include "desktop/screen_saver.h"

#include <gio/gio.h>

#include "desktop/session_bus.h"

namespace desktop {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kObjectPath = "/org/freedesktop/ScreenSaver";
constexpr int kCallTimeoutMs = 1000;

}  // namespace

ScreenSaver::~ScreenSaver() {
  release();
  if (connection_) g_object_unref(connection_);
}

bool ScreenSaver::askToInhibit(const char* applicationName, const char* reason) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kService, kObjectPath, kService, "Inhibit",
      g_variant_new("(ss)", applicationName, reason), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  guint32 cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  cookie_ = cookie;
  return true;
}

void ScreenSaver::inhibit(const char* applicationName, const char* reason) {
  if (inhibited_) return;
  if (!connection_) {
    if (sessionBusAddress().empty()) return;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection_) return;
    // The process must not end because the bus goes away under it.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }
  inhibited_ = askToInhibit(applicationName, reason);
}

// The service also drops an inhibition when its client leaves the bus; saying so is tidier
// and immediate. No reply is awaited: the message only has to be written before an exit.
void ScreenSaver::release() {
  if (!connection_ || !inhibited_) return;
  inhibited_ = false;
  g_dbus_connection_call(connection_, kService, kObjectPath, kService, "UnInhibit",
                         g_variant_new("(u)", cookie_), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

}  // namespace desktop
