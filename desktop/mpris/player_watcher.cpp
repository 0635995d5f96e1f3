#include "desktop/mpris/player_watcher.h"

#include <gio/gio.h>

#include <utility>

#include "desktop/mpris/bus_connection.h"

namespace mpris {
namespace {

constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr int kCallTimeoutMs = 2000;

bool isPlayerName(const char* name) { return name && g_str_has_prefix(name, kNamePrefix); }

PlaybackStatus statusOf(const char* text) {
  if (g_strcmp0(text, "Playing") == 0) return PlaybackStatus::kPlaying;
  if (g_strcmp0(text, "Paused") == 0) return PlaybackStatus::kPaused;
  return PlaybackStatus::kStopped;
}

// properties: a{sv} of the Player interface, whole (GetAll) or in part (PropertiesChanged).
PlayerReport reportOf(GVariant* properties) {
  PlayerReport report;
  const char* status = nullptr;
  if (g_variant_lookup(properties, "PlaybackStatus", "&s", &status)) {
    report.hasStatus = true;
    report.status = statusOf(status);
  }
  GVariant* metadata = g_variant_lookup_value(properties, "Metadata", G_VARIANT_TYPE("a{sv}"));
  if (metadata) {
    report.hasMetadata = true;
    const char* title = nullptr;
    if (g_variant_lookup(metadata, "xesam:title", "&s", &title)) report.title = title;
    // MPRIS says a list of artists; some players send one string.
    if (GVariant* artists = g_variant_lookup_value(metadata, "xesam:artist", nullptr)) {
      if (g_variant_is_of_type(artists, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar** names = g_variant_get_strv(artists, &count);
        for (gsize i = 0; i < count; ++i) report.artists.emplace_back(names[i]);
        g_free(names);
      } else if (g_variant_is_of_type(artists, G_VARIANT_TYPE_STRING)) {
        report.artists.emplace_back(g_variant_get_string(artists, nullptr));
      }
      g_variant_unref(artists);
    }
    g_variant_unref(metadata);
  }
  return report;
}

struct Reading {
  PlayerWatcher* watcher;
  std::string owner;
};

}  // namespace

struct PlayerWatcher::Handlers {
  static void nameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PlayerWatcher*>(data);
    const gchar* name = nullptr;
    const gchar* oldOwner = nullptr;
    const gchar* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (!isPlayerName(name)) return;
    if (oldOwner[0]) self->vanished(oldOwner);
    if (newOwner[0]) self->readPlayer(newOwner);
  }

  static void propertiesChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (g_strcmp0(interface, kPlayerInterface) == 0 && sender) {
      static_cast<PlayerWatcher*>(data)->report(sender, changed);
    }
    g_variant_unref(changed);
  }

  static void readDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reading = static_cast<Reading*>(data);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply) {
      GVariant* properties = nullptr;
      g_variant_get(reply, "(@a{sv})", &properties);
      reading->watcher->report(reading->owner, properties);
      g_variant_unref(properties);
      g_variant_unref(reply);
    }
    delete reading;
  }

  static void closed(GDBusConnection*, gboolean, GError*, gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
  }
};

PlayerWatcher::PlayerWatcher(std::string busAddress) : busAddress_(std::move(busAddress)) {
  if (busAddress_.empty()) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
}

PlayerWatcher::~PlayerWatcher() {
  if (thread_.joinable()) {
    runOn(context_, quitLoop, loop_);
    thread_.join();
  }
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
}

std::string PlayerWatcher::windowTitle() const {
  std::lock_guard lock(mutex_);
  return title_;
}

void PlayerWatcher::run() {
  g_main_context_push_thread_default(context_);
  GDBusConnection* connection = connectToBus(busAddress_);
  if (connection) {
    connection_ = connection;
    g_signal_connect(connection, "closed", G_CALLBACK(Handlers::closed), loop_);
    const guint owners = g_dbus_connection_signal_subscribe(
        connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", "org.mpris.MediaPlayer2", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
        Handlers::nameOwnerChanged, this, nullptr);
    const guint changes = g_dbus_connection_signal_subscribe(
        connection, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kObjectPath,
        kPlayerInterface, G_DBUS_SIGNAL_FLAGS_NONE, Handlers::propertiesChanged, this, nullptr);
    // The players already there; those that come later announce themselves.
    GVariant* names = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, nullptr);
    if (names) {
      GVariantIter* iter = nullptr;
      const gchar* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (g_variant_iter_next(iter, "&s", &name)) {
        if (!isPlayerName(name)) continue;
        GVariant* owner = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (!owner) continue;
        const gchar* unique = nullptr;
        g_variant_get(owner, "(&s)", &unique);
        readPlayer(unique);
        g_variant_unref(owner);
      }
      g_variant_iter_free(iter);
      g_variant_unref(names);
      g_main_loop_run(loop_);
    }
    g_dbus_connection_signal_unsubscribe(connection, owners);
    g_dbus_connection_signal_unsubscribe(connection, changes);
    g_signal_handlers_disconnect_by_data(connection, loop_);
    connection_ = nullptr;
    // Not waited for: at the exit the socket closes with the process anyway.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
  }
  // Calls still out finish (and free their Reading) before the context goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

void PlayerWatcher::readPlayer(const std::string& owner) {
  nowPlaying_.appeared(owner);
  g_dbus_connection_call(connection_, owner.c_str(), kObjectPath, "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", kPlayerInterface), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, Handlers::readDone,
                         new Reading{this, owner});
}

void PlayerWatcher::report(const std::string& owner, GVariant* properties) {
  nowPlaying_.reported(owner, reportOf(properties));
  std::lock_guard lock(mutex_);
  title_ = nowPlaying_.windowTitle();
}

void PlayerWatcher::vanished(const std::string& owner) {
  nowPlaying_.vanished(owner);
  std::lock_guard lock(mutex_);
  title_ = nowPlaying_.windowTitle();
}

}  // namespace mpris
