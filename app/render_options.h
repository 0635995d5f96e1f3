#pragma once
// ringbeat-render's command line.

#include <filesystem>
#include <string>

namespace app {

struct RenderOptions {
  std::filesystem::path input;
  std::filesystem::path output;  // its extension names a container (video/video_writer.h)
  int widthPx = 1280;            // even, 16..8192
  int heightPx = 720;            // even, 16..8192
  int fps = 60;                  // 24..120
  int quality = -1;              // -1: the encoder's default; else 0..51 (H.264), 0..63 (VP9)
  int antialias = 4;             // multisampling count, 0..16; 0: the live window's pixels
  std::string preset = "medium";  // the encoder's speed/size trade (video::kPresetNames)
  int jobs = 0;                  // drawing threads, 1..64; 0: as suits the machine and size
  bool overwrite = false;
  bool timings = false;
};

enum class ParseResult { kRender, kHelp, kUsageError };

// Fills *options from argv, or sets *message to a one-line usage error.
ParseResult parseRenderOptions(int argc, char** argv, RenderOptions* options,
                               std::string* message);

extern const char* const kRenderHelp;

}  // namespace app
