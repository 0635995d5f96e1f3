#include "desktop/file_chooser.h"

#include <gtk/gtk.h>

namespace desktop {

namespace {

// The dialog's window only goes away once GTK has handled the events of its destruction;
// without this it stays on screen under the visualiser's window. The round trip at the end
// has the X server take every request that handling queued before the visualiser's window,
// on a connection of its own, starts: twice in test runs the dialog stayed on screen to the
// program's end, its requests not taken.
void flushPendingEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}

}  // namespace

int chooseAudioFile(GtkWindow* owner, std::filesystem::path& destination) {
  // No title, filter, folder or labels: the platform's defaults for opening one file.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, owner, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (dialog == nullptr) return kChooserNoDialog;

  int result = kChooserCancelled;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The file name in the file system's encoding, not a URI or display name: bytes as stored.
    gchar* fileName = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    destination = fileName != nullptr ? std::filesystem::path(fileName) : std::filesystem::path();
    result = fileName != nullptr ? kChooserOk : kChooserNoPath;
    g_free(fileName);
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  flushPendingEvents();
  return result;
}

}  // namespace desktop
