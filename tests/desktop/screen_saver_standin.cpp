// A stand-in for the desktop's org.freedesktop.ScreenSaver service, for the screen-saver
// end-to-end test: owns the name on the session bus of DBUS_SESSION_BUS_ADDRESS, answers
// Inhibit with cookies 1, 2, ... and UnInhibit, and prints one line per event on stdout:
//   ready
//   inhibit <sender> <cookie> <application> | <reason>
//   uninhibit <sender> <cookie>
//   gone <sender>          (a client that had inhibited left the bus)
// Runs until SIGTERM or SIGINT. Exit code 0, 1 when the name cannot be owned.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

guint32 nextCookie = 1;
std::set<std::string> inhibitors;
GMainLoop* loop = nullptr;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer) {
  if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar* application = nullptr;
    const gchar* reason = nullptr;
    g_variant_get(parameters, "(&s&s)", &application, &reason);
    const guint32 cookie = nextCookie++;
    inhibitors.insert(sender);
    say(std::string("inhibit ") + sender + " " + std::to_string(cookie) + " " + application +
        " | " + reason);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
  } else {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    say(std::string("uninhibit ") + sender + " " + std::to_string(cookie));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer) {
  const gchar* name = nullptr;
  const gchar* oldOwner = nullptr;
  const gchar* newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  if (newOwner[0] == '\0' && inhibitors.erase(name) > 0) say(std::string("gone ") + name);
}

gboolean onSignal(gpointer) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "screen_saver_standin: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                     "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onNameOwnerChanged, nullptr,
                                     nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u /* no queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (reply) g_variant_get(reply, "(u)", &result);
  if (result != 1 /* primary owner */) {
    std::fprintf(stderr, "screen_saver_standin: cannot own the name\n");
    return 1;
  }
  loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, onSignal, nullptr);
  g_unix_signal_add(SIGINT, onSignal, nullptr);
  say("ready");
  g_main_loop_run(loop);
  return 0;
}
