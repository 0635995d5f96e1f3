// A GTK module for the end-to-end tests (GTK_MODULES=/path/libwidget_dump.so): each time a
// top-level window of the program is shown, appends what a user can read in it to the file
// named by RB_WIDGET_DUMP, one line each:
//   window <title>
//   button <label>           every visible button
//   label <text>             every visible, non-empty label outside a button
//   image                    every visible image outside a button that shows something
// so a test can tell a notice with no text and one OK button from one with more.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool insideButton(GtkWidget* widget) {
  for (GtkWidget* w = gtk_widget_get_parent(widget); w; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_BUTTON(w)) return true;
  }
  return false;
}

void describe(GtkWidget* widget, gpointer data) {
  FILE* out = static_cast<FILE*>(data);
  if (!gtk_widget_is_visible(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    std::fprintf(out, "button %s\n", label ? label : "");
  } else if (GTK_IS_LABEL(widget) && !insideButton(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text) std::fprintf(out, "label %s\n", text);
  } else if (GTK_IS_IMAGE(widget) && !insideButton(widget) &&
             gtk_image_get_storage_type(GTK_IMAGE(widget)) != GTK_IMAGE_EMPTY) {
    std::fprintf(out, "image\n");
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), describe, data);
}

gboolean onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(widget) || !gtk_widget_is_toplevel(widget)) return TRUE;
  const char* path = std::getenv("RB_WIDGET_DUMP");
  FILE* out = path ? std::fopen(path, "a") : nullptr;
  if (!out) return TRUE;
  const char* title = gtk_window_get_title(GTK_WINDOW(widget));
  std::fprintf(out, "window %s\n", title ? title : "");
  gtk_container_forall(GTK_CONTAINER(widget), describe, out);
  std::fclose(out);
  return TRUE;  // stay hooked
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once the class does
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}
