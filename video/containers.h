#pragma once
// The containers a render writes, one row each: the extension that names it, FFmpeg's muxer and
// encoders, and the audio bit rate.
//
// .mp4: H.264 (yuv420p) + AAC; .mkv: H.264 + FLAC (the source's bit depth, lossless);
// .webm: VP9 + Opus, with an alpha channel (yuva420p) for a transparent background; .mov:
// ProRes 4444 with alpha (yuva444p10le) + 16-bit PCM, for video editors. Lyrics, when given, as
// mov_text (.mp4, .mov), SubRip (.mkv) or WebVTT (.webm) subtitles.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "video/frame_format.h"

namespace video {

enum class Container { kMp4, kMkv, kWebm, kMov };

struct ContainerSpec {
  Container container;
  const char* extension;  // lower case, with its dot
  const char* codecNames;  // "H.264 + AAC" and the like, for messages
  const char* muxer;
  const char* videoEncoder;
  const char* audioEncoder;
  // The audio encoder's bit rate: audioBitRate + audioBitRatePerChannel x channels; the
  // encoder's own default when both are 0 (FLAC, lossless).
  std::int64_t audioBitRate;
  std::int64_t audioBitRatePerChannel;
  bool carriesAlpha;  // a transparent background can be written
  const char* subtitleEncoder;  // the lyrics' stream: what the container's players read
};

const ContainerSpec& specOf(Container container);

// The container named by path's extension (case-insensitive), or nothing.
std::optional<Container> containerFor(const std::filesystem::path& path);

// "H.264 + AAC" and the like, for messages.
const char* codecNames(Container container);

// Every extension with its codecs, for messages: ".mp4 (H.264 + AAC), .mkv (H.264 + FLAC) or
// .webm (VP9 + Opus)".
std::string containerChoicesText();

// The video stream's pixel layout: 4:2:0 without alpha, unless the background is transparent
// (.webm: 4:2:0 with alpha); ProRes 4444 in .mov always carries alpha, opaque or not.
// transparent must only be asked of a container that carriesAlpha.
FrameFormat frameFormatFor(Container container, bool transparent);

// ".webm (VP9 with alpha) or .mov (ProRes 4444)", for messages.
std::string alphaContainersText();

}  // namespace video
