#pragma once
// Asking the user for the one audio file to play, in the desktop's standard open dialog.

#include <filesystem>

typedef struct _GtkWindow GtkWindow;

namespace desktop {

// Result codes of chooseAudioFile: 0 on success, negative on failure.
enum ChooserResult : int {
  kChooserOk = 0,
  kChooserCancelled = -1,  // the user closed the dialog without choosing a file
  kChooserNoPath = -2,     // the chosen item has no local file-system path
  kChooserNoDialog = -3,   // the dialog could not be made
};

// Shows GTK's native file chooser (the desktop portal where one runs, GTK's own dialog
// elsewhere), modal to owner (may be null), for opening one existing file. On confirmation
// writes the file's full path into destination as the file system's own bytes, so names that
// are not valid UTF-8 survive, and returns kChooserOk; an item without a local path writes
// the empty path and returns kChooserNoPath. Cancel or failure leaves destination untouched.
// Main thread only, after GTK has started (gtk_init_check succeeded).
int chooseAudioFile(GtkWindow* owner, std::filesystem::path& destination);

}  // namespace desktop
