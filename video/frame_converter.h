#pragma once
// Read-back frames converted to the video encoder's pixel format: planar YUV 4:2:0, BT.709
// limited range (libswscale), in planes of our own memory.

#include <cstdint>
#include <memory>
#include <string>

#include "video/frame_format.h"
#include "video/yuv_planes.h"

struct AVFrame;

namespace video {

// One converted frame. Filled by a FrameConverter or drawn into, consumed by VideoWriter::writeConverted;
// reusable.
class ConvertedFrame {
 public:
  ConvertedFrame();
  ~ConvertedFrame();
  ConvertedFrame(const ConvertedFrame&) = delete;
  ConvertedFrame& operator=(const ConvertedFrame&) = delete;

  // The picture for the encoder; nullptr until a converter or a drawer has filled it.
  AVFrame* avFrame() const;

  // For drawing straight into the frame: makes it writable at widthPx x heightPx (planes of
  // its own on first use, and new ones while the encoder still holds the previous picture) and
  // gives its planes. false when out of memory.
  bool writablePlanes(int widthPx, int heightPx, YuvPlanes* planes);
  // The same in any format (the 8-bit ones give their planes, alpha too; the 10-bit one only
  // its picture, for a drawer to fill). nullptr when out of memory.
  AVFrame* writableFrame(int widthPx, int heightPx, FrameFormat format);
  bool writablePlanes(int widthPx, int heightPx, FrameFormat format, YuvPlanes* planes);

 private:
  friend class FrameConverter;
  struct Frame;
  std::unique_ptr<Frame> frame_;
};

// RGBA to the encoder's format, single-threaded, so that several converters can run side by
// side on drawing threads. One thread at a time per converter.
class FrameConverter {
 public:
  // widthPx, heightPx: even, 16..8192; format: the encoder's layout. nullptr with *error set
  // when out of memory.
  static std::unique_ptr<FrameConverter> create(int widthPx, int heightPx, std::string* error,
                                                FrameFormat format = FrameFormat::kYuv420);
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts widthPx x heightPx RGBA pixels, bottom row first, into *out (allocated on first
  // use). For a format with alpha the pixels are premultiplied, as GL blends and resolves
  // them, and are divided back out first, so that an antialiased edge keeps its figure's
  // colour and only its alpha falls. false with *error set on failure. Cost: one pass over
  // the frame (two with alpha).
  bool convert(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error);

 private:
  FrameConverter() = default;
  bool convertWithAlpha(const std::uint8_t* rgba, ConvertedFrame* out, std::string* error);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video
