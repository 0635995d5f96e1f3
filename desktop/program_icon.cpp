#include "desktop/program_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "desktop/program_icon_png.h"

namespace desktop {

namespace {

// One size appended: width, height, then the pixels as 0xAARRGGBB (not premultiplied, as
// GdkPixbuf holds them).
void appendSize(GdkPixbuf* source, int size, std::vector<std::uint32_t>* out) {
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
  if (!scaled) return;
  const int channels = gdk_pixbuf_get_n_channels(scaled);
  const bool alpha = gdk_pixbuf_get_has_alpha(scaled);
  const int stride = gdk_pixbuf_get_rowstride(scaled);
  const guchar* pixels = gdk_pixbuf_read_pixels(scaled);
  out->push_back(static_cast<std::uint32_t>(size));
  out->push_back(static_cast<std::uint32_t>(size));
  for (int y = 0; y < size; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < size; ++x) {
      const guchar* p = row + x * channels;
      const std::uint32_t a = alpha ? p[3] : 0xff;
      out->push_back(a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    }
  }
  g_object_unref(scaled);
}

}  // namespace

std::vector<std::uint32_t> programIconArgb() {
  std::vector<std::uint32_t> icon;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return icon;
  const bool read = gdk_pixbuf_loader_write(loader, kProgramIconPng, sizeof kProgramIconPng, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    for (const int size : {64, 32, 16}) appendSize(pixbuf, size, &icon);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace desktop
