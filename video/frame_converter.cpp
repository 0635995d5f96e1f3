#include "video/frame_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <vector>

namespace video {
namespace {

void freeFrame(AVFrame* frame) { av_frame_free(&frame); }

// The frame's planes in memory of our own, not av_malloc's: FFmpeg's per-allocation cap, which
// the renderer's main sets for the whole process against crafted inputs (audio::setUpFfmpeg),
// must not limit the frame sizes we write. Every plane of any layout in one allocation, each
// line 64-byte aligned, with slack for SIMD over-reads. Returns false when out of memory; the
// frame then holds no buffer.
bool attachOwnPlanes(AVFrame* frame) {
  constexpr int kAlign = 64;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int linesizes[4] = {0, 0, 0, 0};
  if (av_image_fill_linesizes(linesizes, format, frame->width) < 0) return false;
  for (int& linesize : linesizes) linesize = (linesize + kAlign - 1) / kAlign * kAlign;
  std::ptrdiff_t linesizes64[4];
  for (int i = 0; i < 4; ++i) linesizes64[i] = linesizes[i];
  std::size_t sizes[4] = {0, 0, 0, 0};
  if (av_image_fill_plane_sizes(sizes, format, frame->height, linesizes64) < 0) return false;
  const std::size_t total = sizes[0] + sizes[1] + sizes[2] + sizes[3] + kAlign;
  auto* memory = static_cast<std::uint8_t*>(
      std::aligned_alloc(kAlign, (total + kAlign - 1) / kAlign * kAlign));
  if (!memory) return false;
  AVBufferRef* buffer = av_buffer_create(
      memory, total, [](void*, std::uint8_t* data) { std::free(data); }, nullptr, 0);
  if (!buffer) {
    std::free(memory);
    return false;
  }
  av_buffer_unref(&frame->buf[0]);
  frame->buf[0] = buffer;
  std::uint8_t* plane = memory;
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = sizes[i] > 0 ? plane : nullptr;
    frame->linesize[i] = linesizes[i];
    plane += sizes[i];
  }
  frame->extended_data = frame->data;
  return true;
}

AVPixelFormat avFormatOf(FrameFormat format) {
  switch (format) {
    case FrameFormat::kYuva420: return AV_PIX_FMT_YUVA420P;
    case FrameFormat::kYuva444Deep: return AV_PIX_FMT_YUVA444P10LE;
    case FrameFormat::kYuv420: break;
  }
  return AV_PIX_FMT_YUV420P;
}

}  // namespace

struct ConvertedFrame::Frame {
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame{nullptr, freeFrame};
};

ConvertedFrame::ConvertedFrame() : frame_(std::make_unique<Frame>()) {}
ConvertedFrame::~ConvertedFrame() = default;

AVFrame* ConvertedFrame::avFrame() const { return frame_->frame.get(); }

bool ConvertedFrame::writablePlanes(int widthPx, int heightPx, YuvPlanes* planes) {
  return writablePlanes(widthPx, heightPx, FrameFormat::kYuv420, planes);
}

AVFrame* ConvertedFrame::writableFrame(int widthPx, int heightPx, FrameFormat format) {
  auto& frame = frame_->frame;
  const bool alpha = hasAlpha(format);
  if (!frame) {
    frame.reset(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = avFormatOf(format);
    frame->width = widthPx;
    frame->height = heightPx;
    if (alpha) {
      // ProRes writes the frame's own colour description into its stream, where editors read it.
      frame->colorspace = AVCOL_SPC_BT709;
      frame->color_primaries = AVCOL_PRI_BT709;
      frame->color_trc = AVCOL_TRC_BT709;
      frame->color_range = AVCOL_RANGE_MPEG;
    }
  } else if (frame->buf[0] && av_frame_is_writable(frame.get())) {
    return frame.get();
  }
  // First use, or the encoder still holds the previous picture: planes of its own.
  if (!attachOwnPlanes(frame.get())) return nullptr;
  return frame.get();
}

bool ConvertedFrame::writablePlanes(int widthPx, int heightPx, FrameFormat format,
                                    YuvPlanes* planes) {
  if (format == FrameFormat::kYuva444Deep) return false;  // not 8 bits
  AVFrame* frame = writableFrame(widthPx, heightPx, format);
  if (!frame) return false;
  *planes = YuvPlanes{};
  planes->y = frame->data[0];
  planes->u = frame->data[1];
  planes->v = frame->data[2];
  planes->yStride = frame->linesize[0];
  planes->chromaStride = frame->linesize[1];
  planes->widthPx = widthPx;
  planes->heightPx = heightPx;
  if (hasAlpha(format)) {
    planes->a = frame->data[3];
    planes->alphaStride = frame->linesize[3];
  }
  return true;
}

struct FrameConverter::Impl {
  int widthPx = 0;
  int heightPx = 0;
  FrameFormat format = FrameFormat::kYuv420;
  SwsContext* scaler = nullptr;
  std::vector<std::uint8_t> straight;  // alpha formats: the pixels with their alpha divided out
  ~Impl() { sws_freeContext(scaler); }
};

std::unique_ptr<FrameConverter> FrameConverter::create(int widthPx, int heightPx,
                                                       std::string* error, FrameFormat format) {
  std::unique_ptr<FrameConverter> converter(new FrameConverter);
  converter->impl_ = std::make_unique<Impl>();
  Impl& impl = *converter->impl_;
  impl.widthPx = widthPx;
  impl.heightPx = heightPx;
  impl.format = format;
  // Same size in and out: only the colour conversion.
  impl.scaler = sws_getContext(widthPx, heightPx, AV_PIX_FMT_RGBA, widthPx, heightPx,
                               avFormatOf(format), SWS_AREA, nullptr, nullptr, nullptr);
  if (!impl.scaler) return *error = "cannot convert the frames to YUV", nullptr;
  // BT.709 limited range, as the video stream is tagged.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(impl.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  return converter;
}

FrameConverter::~FrameConverter() = default;

bool FrameConverter::convert(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error) {
  Impl& impl = *impl_;
  if (hasAlpha(impl.format)) return convertWithAlpha(rgba, out, error);
  YuvPlanes planes;
  if (!out->writablePlanes(impl.widthPx, impl.heightPx, &planes)) {
    return *error = "cannot allocate a frame: out of memory", false;
  }
  AVFrame* frame = out->avFrame();
  // Bottom row first: start at the last row and step backwards, which flips the picture.
  const int stride = impl.widthPx * 4;
  const std::uint8_t* top = rgba + static_cast<std::size_t>(impl.heightPx - 1) * stride;
  const int strides[1] = {-stride};
  const int rows = sws_scale(impl.scaler, &top, strides, 0, impl.heightPx, frame->data,
                             frame->linesize);
  if (rows != impl.heightPx) return *error = "cannot convert the frames to YUV", false;
  return true;
}

bool FrameConverter::convertWithAlpha(const std::uint8_t* rgba, ConvertedFrame* out,
                                      std::string* error) {
  Impl& impl = *impl_;
  AVFrame* frame = out->writableFrame(impl.widthPx, impl.heightPx, impl.format);
  if (!frame) return *error = "cannot allocate a frame: out of memory", false;
  // Straight alpha, as the encoders take it; a pixel of alpha 0 is black.
  const std::size_t bytes = static_cast<std::size_t>(impl.widthPx) * impl.heightPx * 4;
  impl.straight.resize(bytes);
  for (std::size_t i = 0; i < bytes; i += 4) {
    const unsigned alpha = rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned value = alpha == 0 ? 0 : (rgba[i + c] * 255u + alpha / 2) / alpha;
      impl.straight[i + c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
    }
    impl.straight[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  const int stride = impl.widthPx * 4;
  const std::uint8_t* top = impl.straight.data() + static_cast<std::size_t>(impl.heightPx - 1) * stride;
  const int strides[1] = {-stride};
  const int rows = sws_scale(impl.scaler, &top, strides, 0, impl.heightPx, frame->data,
                             frame->linesize);
  if (rows != impl.heightPx) return *error = "cannot convert the frames to YUV", false;
  return true;
}

}  // namespace video
