#include "desktop/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace desktop {

void showMessageBox(const char* title, bool desktopStarted) {
  if (!desktopStarted) {
    std::fprintf(stderr, "%s\n", title);
    std::fflush(stderr);
    return;
  }
  // No icon and no text: only the title and the button speak.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(box), title);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Let the window really disappear before the caller goes on (or the process ends).
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace desktop
