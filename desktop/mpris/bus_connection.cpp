#include "desktop/mpris/bus_connection.h"

namespace mpris {

GDBusConnection* connectToBus(const std::string& address) {
  if (address.empty()) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

void runOn(GMainContext* context, GSourceFunc fn, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, fn, data, nullptr);
  g_source_attach(source, context);
  g_source_unref(source);
}

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace mpris
