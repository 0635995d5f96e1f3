#pragma once
// Holding off the screen saver and screen blanking while the track plays, through the
// desktop's org.freedesktop.ScreenSaver service on the session bus.

namespace desktop {

// Asks the service to inhibit the screen saver for applicationName, giving reason (both
// UTF-8), and arranges for the inhibition to be released when the process exits (also by
// freeglut's exit(0) inside its main loop). Where there is no session bus, no such service, or
// it answers with an error within a second, nothing happens and nothing is printed; a bus is
// never started for it. Call once, on the main thread.
// Called again after releaseScreenSaver, it asks for the inhibition again on the same
// connection.
void inhibitScreenSaver(const char* applicationName, const char* reason);

// Lets the screen saver run again (a paused track); nothing when nothing is inhibited. Main
// thread.
void releaseScreenSaver();

}  // namespace desktop
