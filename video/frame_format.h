#pragma once
// The pixel layouts a render's video stream is encoded in.

namespace video {

enum class FrameFormat {
  kYuv420,       // planar YUV 4:2:0, 8 bits (H.264, VP9)
  kYuva420,      // the same with a full-size alpha plane (VP9 with alpha, in WebM)
  kYuva444Deep,  // planar YUV 4:4:4 with alpha, 10 bits (ProRes 4444)
};

inline bool hasAlpha(FrameFormat format) { return format != FrameFormat::kYuv420; }

}  // namespace video
