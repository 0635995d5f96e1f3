#include "video/frame_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

namespace video {
namespace {

void freeFrame(AVFrame* frame) { av_frame_free(&frame); }

// The frame's planes in memory of our own, not av_malloc's: the decoder's per-allocation cap,
// set for the whole process against crafted files, must not limit the frame sizes we write.
// Returns false when out of memory; the frame then holds no buffer.
bool attachOwnPlanes(AVFrame* frame) {
  constexpr std::size_t kAlign = 64;
  auto aligned = [](std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; };
  const std::size_t lumaStride = aligned(static_cast<std::size_t>(frame->width));
  const std::size_t chromaStride = aligned(static_cast<std::size_t>(frame->width) / 2);
  const std::size_t lumaBytes = lumaStride * static_cast<std::size_t>(frame->height);
  const std::size_t chromaBytes = chromaStride * static_cast<std::size_t>(frame->height / 2);
  const std::size_t total = lumaBytes + 2 * chromaBytes + kAlign;  // slack for SIMD over-reads
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, aligned(total)));
  if (!memory) return false;
  AVBufferRef* buffer = av_buffer_create(
      memory, total, [](void*, std::uint8_t* data) { std::free(data); }, nullptr, 0);
  if (!buffer) {
    std::free(memory);
    return false;
  }
  av_buffer_unref(&frame->buf[0]);
  frame->buf[0] = buffer;
  frame->data[0] = memory;
  frame->data[1] = memory + lumaBytes;
  frame->data[2] = memory + lumaBytes + chromaBytes;
  frame->linesize[0] = static_cast<int>(lumaStride);
  frame->linesize[1] = static_cast<int>(chromaStride);
  frame->linesize[2] = static_cast<int>(chromaStride);
  frame->extended_data = frame->data;
  return true;
}

}  // namespace

struct ConvertedFrame::Frame {
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame{nullptr, freeFrame};
};

ConvertedFrame::ConvertedFrame() : frame_(std::make_unique<Frame>()) {}
ConvertedFrame::~ConvertedFrame() = default;

AVFrame* ConvertedFrame::avFrame() const { return frame_->frame.get(); }

bool ConvertedFrame::writablePlanes(int widthPx, int heightPx, YuvPlanes* planes) {
  auto& frame = frame_->frame;
  if (!frame) {
    frame.reset(av_frame_alloc());
    if (!frame) return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = widthPx;
    frame->height = heightPx;
    if (!attachOwnPlanes(frame.get())) return false;
  }
  // The encoder may still hold the previous picture: then this one gets planes of its own.
  if (!av_frame_is_writable(frame.get()) && !attachOwnPlanes(frame.get())) return false;
  *planes = {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
             frame->linesize[1], widthPx, heightPx};
  return true;
}

struct FrameConverter::Impl {
  int widthPx = 0;
  int heightPx = 0;
  SwsContext* scaler = nullptr;
  ~Impl() { sws_freeContext(scaler); }
};

std::unique_ptr<FrameConverter> FrameConverter::create(int widthPx, int heightPx,
                                                       std::string* error) {
  std::unique_ptr<FrameConverter> converter(new FrameConverter);
  converter->impl_ = std::make_unique<Impl>();
  Impl& impl = *converter->impl_;
  impl.widthPx = widthPx;
  impl.heightPx = heightPx;
  // Same size in and out: only the colour conversion.
  impl.scaler = sws_getContext(widthPx, heightPx, AV_PIX_FMT_RGBA, widthPx, heightPx,
                               AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
  if (!impl.scaler) return *error = "cannot convert the frames to YUV", nullptr;
  // BT.709 limited range, as the video stream is tagged.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(impl.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  return converter;
}

FrameConverter::~FrameConverter() = default;

bool FrameConverter::convert(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error) {
  Impl& impl = *impl_;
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

}  // namespace video
