#pragma once
// A render's background: a PNG or JPEG file decoded (FFmpeg's image decoders) and scaled
// (libswscale) to cover the frame.

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "video/frame_overlay.h"

namespace video {

// Decodes a PNG or JPEG file and scales it to cover a widthPx x heightPx frame, centred, the
// overflow cut off. false with *error set when the file is not such an image. Any thread.
bool loadBackground(const std::filesystem::path& path, int widthPx, int heightPx,
                    OverlayImage* out, std::string* error);

// The same for a PNG or JPEG file's bytes already read (a track's embedded picture).
bool coverFrameWith(const std::vector<std::uint8_t>& bytes, int widthPx, int heightPx,
                    OverlayImage* out, std::string* error);

}  // namespace video
