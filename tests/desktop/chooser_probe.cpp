// Drives chooseAudioFile alone, for the chooser's end-to-end test: starts GTK as the program
// does, shows the dialog once and prints what came back, the path as hex bytes so that names
// that are not UTF-8 can be compared exactly.
//   stdout: "result=<code>" and "path=<hex bytes>" (empty hex for an empty path)
// Exit code 0, or 77 (skip) when GTK cannot start.

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "desktop/file_chooser.h"

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "chooser_probe: no display\n");
    return 77;
  }
  std::filesystem::path chosen;
  const int result = desktop::chooseAudioFile(nullptr, chosen);
  std::printf("result=%d\npath=", result);
  for (const unsigned char byte : chosen.native()) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
