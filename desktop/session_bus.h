#pragma once
// Where the desktop's session bus is, without starting one: GIO would otherwise fall back to
// dbus-launch's autolaunch and start a bus of its own for the X display.

#include <string>

namespace desktop {

// DBUS_SESSION_BUS_ADDRESS when set, else $XDG_RUNTIME_DIR/bus when that socket exists (the
// systemd user bus); empty when neither names a bus.
std::string sessionBusAddress();

}  // namespace desktop
