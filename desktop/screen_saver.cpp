#include "desktop/screen_saver.h"

#include <gio/gio.h>

#include <cstdlib>

#include "desktop/session_bus.h"

namespace desktop {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kObjectPath = "/org/freedesktop/ScreenSaver";
constexpr int kCallTimeoutMs = 1000;

// Set once by inhibitScreenSaver; read by the exit handler on the thread that calls exit().
GDBusConnection* inhibitConnection = nullptr;
guint32 inhibitCookie = 0;
bool inhibited = false;

// The service also drops an inhibition when its client leaves the bus; saying so is tidier
// and immediate. No reply is awaited: the message only has to be written before the exit.
void uninhibit() {
  if (!inhibitConnection || !inhibited) return;
  g_dbus_connection_call(inhibitConnection, kService, kObjectPath, kService, "UnInhibit",
                         g_variant_new("(u)", inhibitCookie), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  g_dbus_connection_flush_sync(inhibitConnection, nullptr, nullptr);
}

// Asks for an inhibition on connection; true when the service gave one.
bool askToInhibit(GDBusConnection* connection, const char* applicationName, const char* reason) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, kService, kObjectPath, kService, "Inhibit",
      g_variant_new("(ss)", applicationName, reason), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  g_variant_get(reply, "(u)", &inhibitCookie);
  g_variant_unref(reply);
  return true;
}

}  // namespace

void inhibitScreenSaver(const char* applicationName, const char* reason) {
  if (inhibitConnection) {
    if (!inhibited) inhibited = askToInhibit(inhibitConnection, applicationName, reason);
    return;
  }
  if (sessionBusAddress().empty()) return;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return;
  // The process must not end because the bus goes away under it.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  if (!askToInhibit(connection, applicationName, reason)) {
    g_object_unref(connection);
    return;
  }
  inhibited = true;
  // Kept for the life of the process: the inhibition lasts as long as the connection.
  inhibitConnection = connection;
  std::atexit(uninhibit);
}

void releaseScreenSaver() {
  uninhibit();
  inhibited = false;
}

}  // namespace desktop
