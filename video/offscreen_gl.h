#pragma once
// An OpenGL context without a window: EGL on Mesa's surfaceless platform (a pbuffer display
// where that is missing), drawing into a framebuffer object that is read back after each frame.
// Needs no X display. Compatibility profile, so the figures' immediate-mode calls work as in
// the live window.

#include <cstdint>
#include <memory>
#include <string>

namespace video {

class OffscreenGl {
 public:
  // widthPx, heightPx: 16..8192. samples: 0 for plain pixels (exactly what a window gets),
  // otherwise the multisampling count asked for (clamped to what the driver offers).
  // Returns nullptr and sets *error when no context can be made. The context is current on the
  // calling thread, which must make every later call. Several contexts may live side by side,
  // one per thread; they share the process's one EGL display.
  static std::unique_ptr<OffscreenGl> create(int widthPx, int heightPx, int samples,
                                             std::string* error);
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  // Binds the drawing framebuffer and clears it to the colour given (components 0..1; black,
  // alpha 0 by default); the frame is drawn after this.
  void beginFrame(float red = 0.0f, float green = 0.0f, float blue = 0.0f, float alpha = 0.0f);

  // Resolves the samples and waits until the driver has drawn the whole frame, so that what
  // follows only copies. Optional: readFrame() does it when it has not been done.
  void finishFrame();

  // Finishes the frame if needed and copies it into rgba: widthPx x heightPx pixels, 4 bytes
  // each, bottom row first (GL's order). rgba must have room for them.
  void readFrame(std::uint8_t* rgba);

  int widthPx() const { return widthPx_; }
  int heightPx() const { return heightPx_; }
  int samples() const { return samples_; }
  // The driver's renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)" and the like).
  const std::string& renderer() const { return renderer_; }

 private:
  OffscreenGl() = default;
  struct Egl;
  std::unique_ptr<Egl> egl_;
  int widthPx_ = 0;
  int heightPx_ = 0;
  int samples_ = 0;
  unsigned drawFramebuffer_ = 0;  // multisampled when samples_ > 0, else the read one
  unsigned readFramebuffer_ = 0;
  unsigned colourBuffers_[2] = {0, 0};
  bool finished_ = false;  // finishFrame() done since beginFrame()
  std::string renderer_;
};

}  // namespace video
