#pragma once
// The notice that refuses a file which cannot be played.

namespace desktop {

// Title of the refusal notice ("wrong or no file").
inline constexpr const char* kRefusalTitle = "Chybný nebo žádný soubor";

// Shows a modal GTK dialog with the given title (UTF-8), no text and one OK button, and returns
// when the user has dismissed it. Where GTK could not start (desktopStarted false, e.g. no
// display) writes the title as one line on stderr instead, so stdout is never touched.
// Main thread only.
void showMessageBox(const char* title, bool desktopStarted);

}  // namespace desktop
