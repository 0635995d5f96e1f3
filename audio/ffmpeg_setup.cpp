#include "audio/ffmpeg_setup.h"

#include <algorithm>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace audio {

void setUpFfmpeg(std::size_t maxAllocationBytes) {
  av_log_set_level(AV_LOG_QUIET);
  av_max_alloc(std::max(maxAllocationBytes, kMaxFfmpegAllocationBytes));
}

}  // namespace audio
