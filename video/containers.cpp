#include "video/containers.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace video {
namespace {

// AAC at about 96 kb/s a channel; Opus at 160 kb/s whatever the channels.
constexpr ContainerSpec kContainers[] = {
    {Container::kMp4, ".mp4", "H.264 + AAC", "mp4", "libx264", "aac", 0, 96000, false, "mov_text"},
    {Container::kMkv, ".mkv", "H.264 + FLAC", "matroska", "libx264", "flac", 0, 0, false, "subrip"},
    {Container::kWebm, ".webm", "VP9 + Opus", "webm", "libvpx-vp9", "libopus", 160000, 0, true,
     "webvtt"},
    {Container::kMov, ".mov", "ProRes 4444 + PCM", "mov", "prores_ks", "pcm_s16le", 0, 0, true,
     "mov_text"},
};

}  // namespace

const ContainerSpec& specOf(Container container) {
  for (const ContainerSpec& spec : kContainers) {
    if (spec.container == container) return spec;
  }
  return kContainers[0];
}

std::optional<Container> containerFor(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const ContainerSpec& spec : kContainers) {
    if (extension == spec.extension) return spec.container;
  }
  return std::nullopt;
}

const char* codecNames(Container container) { return specOf(container).codecNames; }

std::string containerChoicesText() {
  std::string text;
  for (std::size_t i = 0; i < std::size(kContainers); ++i) {
    if (i > 0) text += i + 1 == std::size(kContainers) ? " or " : ", ";
    text += std::string(kContainers[i].extension) + " (" + kContainers[i].codecNames + ")";
  }
  return text;
}

FrameFormat frameFormatFor(Container container, bool transparent) {
  if (container == Container::kMov) return FrameFormat::kYuva444Deep;
  return transparent && specOf(container).carriesAlpha ? FrameFormat::kYuva420
                                                       : FrameFormat::kYuv420;
}

std::string alphaContainersText() { return ".webm (VP9 with alpha) or .mov (ProRes 4444)"; }

}  // namespace video
