#pragma once
// The centre of the ring: a picture (the track's cover) round in the middle of the figures,
// laid into the render's background once, before the first frame.

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "render/look.h"
#include "video/frame_overlay.h"

namespace video {

// The cover's radius against the figures' own units: inside the pulse circle (150) and clear of
// its spokes at their usual length.
inline constexpr float kCoverRadiusUnits = 120.0f;

// Decodes the PNG or JPEG at path, crops it to its centred square, scales that to a disc of
// radiusPx (antialiased edge) and lays it in the middle of *background, a widthPx x heightPx
// frame's image; an empty *background is first filled with the opaque colour. false with
// *error set when the file is not such an image. Any thread.
bool placeCover(const std::filesystem::path& path, int widthPx, int heightPx, double radiusPx,
                render::Rgba colour, OverlayImage* background, std::string* error);

// The same for a PNG or JPEG picture's bytes: the track's embedded cover.
bool placeCover(const std::vector<std::uint8_t>& bytes, int widthPx, int heightPx,
                double radiusPx, render::Rgba colour, OverlayImage* background,
                std::string* error);

}  // namespace video
