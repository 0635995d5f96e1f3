#pragma once
// The encoders' speed/size presets: x264's own names, fastest first, each with the VP9 speed
// that stands for it. The one list of the names: the writer, the renderer's options and its
// help all read it.

#include <span>
#include <string>
#include <string_view>

namespace video {

struct EncoderPreset {
  const char* name;  // x264's preset
  // VP9's speed as (deadline, cpu-used): the slower presets search more in "good" mode, the
  // faster ones use the real-time mode's cheaper speeds.
  const char* vp9Deadline;
  int vp9CpuUsed;
};

// Fastest first.
std::span<const EncoderPreset> encoderPresets();

// The most video encoder threads a render takes (x264 allows 128; past 16 they only cost
// memory).
inline constexpr int kMostEncoderThreads = 64;

// The preset a render uses unless told otherwise.
inline constexpr std::string_view kDefaultPreset = "medium";

// The preset named name, or nullptr.
const EncoderPreset* findPreset(std::string_view name);

// The names, fastest first, for messages: "ultrafast, superfast, ... slower or veryslow" with
// separator ", " and lastSeparator " or ".
std::string presetNamesText(std::string_view separator, std::string_view lastSeparator);

}  // namespace video
