#include "video/encoder_presets.h"

#include <iterator>

namespace video {
namespace {

constexpr EncoderPreset kPresets[] = {
    {"ultrafast", "realtime", 8}, {"superfast", "realtime", 7}, {"veryfast", "realtime", 6},
    {"faster", "realtime", 5},    {"fast", "good", 5},          {"medium", "good", 5},
    {"slow", "good", 3},          {"slower", "good", 2},        {"veryslow", "good", 1},
};

}  // namespace

std::span<const EncoderPreset> encoderPresets() { return kPresets; }

const EncoderPreset* findPreset(std::string_view name) {
  for (const EncoderPreset& preset : kPresets) {
    if (name == preset.name) return &preset;
  }
  return nullptr;
}

std::string presetNamesText(std::string_view separator, std::string_view lastSeparator) {
  std::string text;
  for (std::size_t i = 0; i < std::size(kPresets); ++i) {
    if (i > 0) text += i + 1 == std::size(kPresets) ? lastSeparator : separator;
    text += kPresets[i].name;
  }
  return text;
}

}  // namespace video
