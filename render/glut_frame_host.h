#pragma once
// The timing steps' host in the program: freeglut's elapsed time and redisplay request.

#include "render/frame_host.h"

namespace render {

// Needs freeglut initialised and a current window. Main thread only.
class GlutFrameHost final : public FrameHost {
 public:
  int elapsedMs() override;
  void postRedisplay() override;
};

}  // namespace render
