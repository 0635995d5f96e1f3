#include "desktop/mpris/service.h"

#include <gio/gio.h>

#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "desktop/mpris/bus_connection.h"

namespace mpris {
namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr int kCallTimeoutMs = 2000;
constexpr guint32 kNameFlagDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

std::int64_t steadyNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string instanceBusName(long pid) {
  return std::string(kBusName) + ".instance" + std::to_string(pid);
}

struct MprisService::Handlers {
  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<MprisService*>(data);
    if (g_strcmp0(interface, kPlayerInterface) == 0 && g_strcmp0(method, "OpenUri") == 0) {
      g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                    G_DBUS_ERROR_NOT_SUPPORTED,
                                                    "ringbeat opens no address it is sent");
      return;
    }
    self->queue(commandForCall(method, parameters, self->current_, steadyNowUs()));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* rootProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError** error, gpointer data) {
    GVariant* value = mpris::rootProperty(name, static_cast<MprisService*>(data)->identity_);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", name);
    return value;
  }

  static GVariant* playerProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* name, GError** error, gpointer data) {
    auto* self = static_cast<MprisService*>(data);
    GVariant* value = mpris::playerProperty(name, self->current_, self->artUrl_, steadyNowUs());
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", name);
    return value;
  }

  static gboolean setPlayerProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GVariant* value, GError** error,
                                    gpointer data) {
    auto* self = static_cast<MprisService*>(data);
    std::string refusal;
    const std::optional<Command> command = commandForPropertyWrite(name, value, self->current_, &refusal);
    if (!command) {
      if (refusal == "invalid") {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such %s", name);
      } else if (refusal == "no control") {
        g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "CanControl is false");
      } else {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only", name);
      }
      return FALSE;
    }
    self->queue(command);
    return TRUE;
  }

  static gboolean update(gpointer data) {
    static_cast<MprisService*>(data)->update();
    return G_SOURCE_REMOVE;
  }

  static void closed(GDBusConnection*, gboolean, GError*, gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
  }
};

MprisService::MprisService(std::string busAddress, Identity identity)
    : busAddress_(std::move(busAddress)), identity_(std::move(identity)) {
  if (busAddress_.empty()) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
}

MprisService::~MprisService() {
  if (thread_.joinable()) {
    runOn(context_, quitLoop, loop_);
    thread_.join();
  }
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
}

bool MprisService::takeName(GDBusConnection* connection) {
  const std::string names[] = {kBusName, instanceBusName(static_cast<long>(::getpid()))};
  for (const std::string& name : names) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), kNameFlagDoNotQueue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result == kNamePrimaryOwner) {
      std::lock_guard lock(mutex_);
      busName_ = name;
      return true;
    }
  }
  return false;
}

void MprisService::run() {
  g_main_context_push_thread_default(context_);
  GDBusConnection* connection = connectToBus(busAddress_);
  if (connection) {
    g_signal_connect(connection, "closed", G_CALLBACK(Handlers::closed), loop_);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const GDBusInterfaceVTable rootTable{Handlers::methodCall, Handlers::rootProperty, nullptr, {}};
    const GDBusInterfaceVTable playerTable{Handlers::methodCall, Handlers::playerProperty,
                                           Handlers::setPlayerProperty, {}};
    const guint root = g_dbus_connection_register_object(
        connection, kObjectPath, g_dbus_node_info_lookup_interface(node, kRootInterface),
        &rootTable, this, nullptr, nullptr);
    const guint player = g_dbus_connection_register_object(
        connection, kObjectPath, g_dbus_node_info_lookup_interface(node, kPlayerInterface),
        &playerTable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    connection_ = connection;
    update();
    if (root != 0 && player != 0 && takeName(connection)) g_main_loop_run(loop_);
    connection_ = nullptr;
    if (root != 0) g_dbus_connection_unregister_object(connection, root);
    if (player != 0) g_dbus_connection_unregister_object(connection, player);
    g_signal_handlers_disconnect_by_data(connection, loop_);
    // Not waited for: at the exit the socket closes with the process anyway.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

void MprisService::publish(const PlayerState& state) {
  std::lock_guard lock(mutex_);
  pushed_ = state;
  scheduleUpdate();
}

void MprisService::scheduleUpdate() {
  if (updateScheduled_ || !context_) return;
  updateScheduled_ = true;
  runOn(context_, Handlers::update, this);
}

void MprisService::queue(const std::optional<Command>& command) {
  if (!command) return;
  std::lock_guard lock(mutex_);
  commands_.push_back(*command);
}

void MprisService::deliverCommands(Player& player) {
  std::deque<Command> commands;
  {
    std::lock_guard lock(mutex_);
    commands.swap(commands_);
  }
  for (const Command& command : commands) deliver(command, player);
}

std::string MprisService::busName() const {
  std::lock_guard lock(mutex_);
  return busName_;
}

void MprisService::update() {
  PlayerState next;
  {
    std::lock_guard lock(mutex_);
    next = pushed_;
    updateScheduled_ = false;
  }
  const PlayerState before = std::exchange(current_, next);
  const bool newTrack = !before.track.has_value() != !next.track.has_value() ||
                        (next.track && (before.track->id != next.track->id ||
                                        before.track->coverArt != next.track->coverArt));
  if (newTrack) {
    artUrl_.clear();
    if (next.track && next.track->coverArt) {
      artUrl_ = coverArt_.write(next.track->id, *next.track->coverArt);
    } else {
      coverArt_.clear();
    }
  }
  if (!connection_) return;
  const std::vector<std::string> changed = changedPlayerProperties(before, next);
  const std::int64_t nowUs = steadyNowUs();
  if (!changed.empty()) {
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
    for (const std::string& name : changed) {
      g_variant_builder_add(&values, "{sv}", name.c_str(),
                            playerProperty(name, current_, artUrl_, nowUs));
    }
    g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath,
                                  "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerInterface, &values, nullptr),
                                  nullptr);
  }
  if (seekedBetween(before, next)) {
    g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                  g_variant_new("(x)", positionAt(current_, nowUs)), nullptr);
  }
}

}  // namespace mpris
