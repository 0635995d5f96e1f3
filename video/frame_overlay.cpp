#include "video/frame_overlay.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <GL/gl.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace video {
namespace {

// A background larger than this is refused before it is read.
constexpr std::uintmax_t kMaxImageBytes = 64u << 20;
constexpr float kTitleHeightUnits = 28.0f;
constexpr float kMarginUnits = 24.0f;

bool decodeImage(const std::vector<std::uint8_t>& bytes, AVFrame* frame, std::string* error) {
  const bool png = bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N';
  const bool jpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (!png && !jpeg) return *error = "not a PNG or JPEG image", false;
  const AVCodec* codec = avcodec_find_decoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  bool ok = context && packet && avcodec_open2(context, codec, nullptr) == 0 &&
            av_new_packet(packet, static_cast<int>(bytes.size())) == 0;
  if (ok) {
    std::copy(bytes.begin(), bytes.end(), packet->data);
    ok = avcodec_send_packet(context, packet) == 0 && avcodec_send_packet(context, nullptr) >= 0 &&
         avcodec_receive_frame(context, frame) == 0;
  }
  av_packet_free(&packet);
  avcodec_free_context(&context);
  if (!ok) *error = "the image cannot be decoded";
  return ok;
}

}  // namespace

bool loadBackground(const std::filesystem::path& path, int widthPx, int heightPx,
                    OverlayImage* out, std::string* error) {
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure || size == 0) return *error = "cannot read '" + path.string() + "'", false;
  if (size > kMaxImageBytes) return *error = "'" + path.string() + "' is over 64 MiB", false;
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() != size) return *error = "cannot read '" + path.string() + "'", false;

  AVFrame* frame = av_frame_alloc();
  if (!frame) return *error = "out of memory", false;
  std::string why;
  if (!decodeImage(bytes, frame, &why)) {
    av_frame_free(&frame);
    return *error = "'" + path.string() + "': " + why, false;
  }
  // Cover: the scale that fills both sides, the image centred, what overflows cut off.
  const double scale = std::max(static_cast<double>(widthPx) / frame->width,
                                static_cast<double>(heightPx) / frame->height);
  const int scaledWidth = std::max(widthPx, static_cast<int>(std::ceil(frame->width * scale)));
  const int scaledHeight = std::max(heightPx, static_cast<int>(std::ceil(frame->height * scale)));
  SwsContext* scaler = sws_getContext(frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), scaledWidth,
                                      scaledHeight, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
  if (!scaler) {
    av_frame_free(&frame);
    return *error = "'" + path.string() + "': cannot scale the image", false;
  }
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(scaledWidth) * scaledHeight * 4);
  std::uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
  int strides[4] = {scaledWidth * 4, 0, 0, 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(scaler);
  av_frame_free(&frame);

  out->xPx = 0;
  out->yPx = 0;
  out->widthPx = widthPx;
  out->heightPx = heightPx;
  out->rgba.assign(static_cast<std::size_t>(widthPx) * heightPx * 4, 0);
  const int left = (scaledWidth - widthPx) / 2;
  const int top = (scaledHeight - heightPx) / 2;
  for (int y = 0; y < heightPx; ++y) {
    const std::uint8_t* from = scaled.data() + (static_cast<std::size_t>(y + top) * scaledWidth + left) * 4;
    std::uint8_t* to = out->rgba.data() + static_cast<std::size_t>(y) * widthPx * 4;
    for (int x = 0; x < widthPx; ++x) {
      // Premultiplied, as the blending expects; an opaque image is unchanged.
      const unsigned alpha = from[x * 4 + 3];
      for (int c = 0; c < 3; ++c) to[x * 4 + c] = static_cast<std::uint8_t>(from[x * 4 + c] * alpha / 255);
      to[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return true;
}

bool layOutTitle(const std::string& text, int widthPx, int heightPx, const FrameShape& shape,
                 OverlayImage* out, std::string* error) {
  const float unit = shape.pixelsPerUnit;
  const int marginPx = static_cast<int>(std::lround(kMarginUnits * unit));
  const int lineHeightPx = std::max(8, static_cast<int>(std::lround(kTitleHeightUnits * unit)));
  const int boxHeightPx = lineHeightPx * 3 / 2;
  // The widest box at the bottom left whose top right corner stays outside the figures' reach.
  const double centreX = widthPx / 2.0;
  const double centreY = heightPx / 2.0;
  const double reachPx = kFigureReachUnits * unit;
  const double top = heightPx - marginPx - boxHeightPx;
  const double below = top - centreY;
  double maxRight = widthPx - marginPx;
  if (below < reachPx) maxRight = std::min(maxRight, centreX - std::sqrt(reachPx * reachPx - below * below));
  const int maxWidthPx = static_cast<int>(maxRight) - marginPx;
  if (maxWidthPx < lineHeightPx) return *error = "no room for a title in this frame", false;

  // Measure first on a scratch surface, then draw on one of the text's size.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measuring = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(measuring);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, lineHeightPx * 0.8 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_width(layout, maxWidthPx * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  const int shadowPx = std::max(1, lineHeightPx / 14);
  const int imageWidth = std::min(maxWidthPx, textWidth + shadowPx);
  const int imageHeight = std::min(boxHeightPx, textHeight + shadowPx);
  if (imageWidth <= 0 || imageHeight <= 0) {
    g_object_unref(layout);
    cairo_destroy(measuring);
    cairo_surface_destroy(scratch);
    return *error = "the title is empty", false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
  cairo_t* cr = cairo_create(surface);
  pango_cairo_update_layout(cr, layout);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_move_to(cr, shadowPx, shadowPx);
  pango_cairo_show_layout(cr, layout);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    out->widthPx = imageWidth;
    out->heightPx = imageHeight;
    out->xPx = marginPx;
    out->yPx = heightPx - marginPx - imageHeight;
    out->rgba.resize(static_cast<std::size_t>(imageWidth) * imageHeight * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < imageHeight; ++y) {
      for (int x = 0; x < imageWidth; ++x) {
        // Cairo's ARGB32 is one native-endian word: B, G, R, A in memory here.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + y * stride + x * 4, 4);
        std::uint8_t* to = out->rgba.data() + (static_cast<std::size_t>(y) * imageWidth + x) * 4;
        to[0] = static_cast<std::uint8_t>(pixel >> 16);
        to[1] = static_cast<std::uint8_t>(pixel >> 8);
        to[2] = static_cast<std::uint8_t>(pixel);
        to[3] = static_cast<std::uint8_t>(pixel >> 24);
      }
    }
  } else {
    *error = "the title cannot be drawn";
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(layout);
  cairo_destroy(measuring);
  cairo_surface_destroy(scratch);
  return ok;
}

namespace {

unsigned upload(const OverlayImage& image) {
  if (image.empty()) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.widthPx, image.heightPx, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace

GlOverlay::GlOverlay(const FrameOverlay& overlay, int frameWidthPx, int frameHeightPx)
    : overlay_(overlay), frameWidthPx_(frameWidthPx), frameHeightPx_(frameHeightPx) {
  backgroundTexture_ = upload(overlay.background);
  titleTexture_ = upload(overlay.title);
}

GlOverlay::~GlOverlay() {
  if (backgroundTexture_ != 0) glDeleteTextures(1, &backgroundTexture_);
  if (titleTexture_ != 0) glDeleteTextures(1, &titleTexture_);
}

void GlOverlay::drawUnder() { draw(overlay_.background, backgroundTexture_, false); }

void GlOverlay::drawOver() { draw(overlay_.title, titleTexture_, true); }

void GlOverlay::draw(const OverlayImage& image, unsigned texture, bool blend) {
  if (texture == 0) return;
  // In whole frame pixels, y down; the figures' projection and blending come back after.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, frameWidthPx_, frameHeightPx_, 0, -1, 1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (blend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const auto left = static_cast<float>(image.xPx);
  const auto top = static_cast<float>(image.yPx);
  const auto right = static_cast<float>(image.xPx + image.widthPx);
  const auto bottom = static_cast<float>(image.yPx + image.heightPx);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(left, top);
  glTexCoord2f(1, 0);
  glVertex2f(right, top);
  glTexCoord2f(1, 1);
  glVertex2f(right, bottom);
  glTexCoord2f(0, 1);
  glVertex2f(left, bottom);
  glEnd();
  if (blend) glBlendFunc(GL_ONE, GL_ZERO);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

}  // namespace video
