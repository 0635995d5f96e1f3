#include "video/background_image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace video {
namespace {

// A background larger than this is refused before it is read.
constexpr std::uintmax_t kMaxImageBytes = 64u << 20;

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
  std::string why;
  if (!coverFrameWith(bytes, widthPx, heightPx, out, &why)) {
    return *error = "'" + path.string() + "': " + why, false;
  }
  return true;
}

bool coverFrameWith(const std::vector<std::uint8_t>& bytes, int widthPx, int heightPx,
                    OverlayImage* out, std::string* error) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return *error = "out of memory", false;
  if (!decodeImage(bytes, frame, error)) {
    av_frame_free(&frame);
    return false;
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
    return *error = "cannot scale the image", false;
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

}  // namespace video
