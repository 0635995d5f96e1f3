#pragma once
// What the service and the watcher share of GDBus: a connection of their own to a bus, and
// work posted to a GLib context's own thread.

#include <gio/gio.h>

#include <string>

namespace mpris {

// A new connection to the message bus at address, registered with it; nullptr when it cannot
// be reached. The process does not end when the bus goes away (g_bus_get's shared connection
// would end it). Blocks; call it on the thread whose default context is to get its signals.
GDBusConnection* connectToBus(const std::string& address);

// Runs fn(data) once on the thread that iterates context. g_main_context_invoke would run it
// at once on the calling thread when that thread can take the context.
void runOn(GMainContext* context, GSourceFunc fn, gpointer data);

// GSourceFunc: ends the loop it is given.
gboolean quitLoop(gpointer loop);

}  // namespace mpris
