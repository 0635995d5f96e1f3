#include "video/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <mutex>

namespace video {

// The display, the context and the framebuffer entry points, looked up through EGL so that
// only the GL 1.x calls come from the GL library itself.
struct OffscreenGl::Egl {
  // The empty starting values matter: the destructor compares against them to learn how far
  // create() got.
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

namespace {

template <typename Function>
bool lookUp(const char* name, Function* out) {
  *out = reinterpret_cast<Function>(eglGetProcAddress(name));
  return *out != nullptr;
}

// The EGL display is one per process and platform, and eglTerminate ends it for every context
// on it: contexts on several threads count their uses of it, the last one terminates it.
std::mutex displayMutex;
int displayUsers = 0;  // guarded by displayMutex

// Tries Mesa's surfaceless platform first, which needs no display server, then the default
// display. A display is returned only once it is initialized; EGL_NO_DISPLAY means that neither
// worked.
EGLDisplay openDisplay() {
  PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
  if (lookUp("eglGetPlatformDisplayEXT", &getPlatformDisplay)) {
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  }
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

bool chooseConfig(EGLDisplay display, EGLint surfaceType, EGLConfig* config) {
  const EGLint attributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                               EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig can succeed with a count of 0 when nothing matches, so the count is tested as
  // well.
  return eglChooseConfig(display, attributes, config, 1, &count) && count == 1;
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::create(int widthPx, int heightPx, int samples,
                                                 std::string* error) {
  std::unique_ptr<OffscreenGl> gl(new OffscreenGl);
  gl->egl_ = std::make_unique<Egl>();
  Egl& egl = *gl->egl_;
  gl->widthPx_ = widthPx;
  gl->heightPx_ = heightPx;

  {
    std::lock_guard<std::mutex> lock(displayMutex);
    egl.display = openDisplay();
    if (egl.display == EGL_NO_DISPLAY) return *error = "no EGL display", nullptr;
    ++displayUsers;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) return *error = "EGL offers no desktop OpenGL", nullptr;
  EGLConfig config = nullptr;
  const bool pbuffer = chooseConfig(egl.display, EGL_PBUFFER_BIT, &config);
  if (!pbuffer && !chooseConfig(egl.display, 0, &config)) {
    return *error = "no EGL configuration for OpenGL", nullptr;
  }
  egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, nullptr);
  if (egl.context == EGL_NO_CONTEXT) return *error = "cannot create an OpenGL context", nullptr;
  if (!eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context)) {
    // Without surfaceless contexts: a tiny pbuffer to be current on; drawing goes to the FBO.
    const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    if (pbuffer) egl.surface = eglCreatePbufferSurface(egl.display, config, size);
    if (egl.surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context)) {
      return *error = "cannot make the OpenGL context current", nullptr;
    }
  }
  if (!lookUp("glGenFramebuffers", &egl.genFramebuffers) ||
      !lookUp("glDeleteFramebuffers", &egl.deleteFramebuffers) ||
      !lookUp("glBindFramebuffer", &egl.bindFramebuffer) ||
      !lookUp("glGenRenderbuffers", &egl.genRenderbuffers) ||
      !lookUp("glDeleteRenderbuffers", &egl.deleteRenderbuffers) ||
      !lookUp("glBindRenderbuffer", &egl.bindRenderbuffer) ||
      !lookUp("glRenderbufferStorageMultisample", &egl.renderbufferStorageMultisample) ||
      !lookUp("glFramebufferRenderbuffer", &egl.framebufferRenderbuffer) ||
      !lookUp("glCheckFramebufferStatus", &egl.checkFramebufferStatus) ||
      !lookUp("glBlitFramebuffer", &egl.blitFramebuffer)) {
    return *error = "the OpenGL driver has no framebuffer objects", nullptr;
  }
  if (const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    gl->renderer_ = renderer;
  }

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  gl->samples_ = std::clamp(samples, 0, static_cast<int>(std::max(maxSamples, 0)));

  // One colour buffer to read from; a multisampled one to draw into when asked for.
  const int buffers = gl->samples_ > 0 ? 2 : 1;
  egl.genRenderbuffers(buffers, gl->colourBuffers_);
  GLuint framebuffers[2] = {0, 0};
  egl.genFramebuffers(buffers, framebuffers);
  for (int i = 0; i < buffers; ++i) {
    egl.bindRenderbuffer(GL_RENDERBUFFER, gl->colourBuffers_[i]);
    egl.renderbufferStorageMultisample(GL_RENDERBUFFER, i == 0 ? 0 : gl->samples_, GL_RGBA8,
                                       widthPx, heightPx);
    egl.bindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    egl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                gl->colourBuffers_[i]);
    if (egl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      return *error = "the framebuffer object is incomplete", nullptr;
    }
  }
  gl->readFramebuffer_ = framebuffers[0];
  gl->drawFramebuffer_ = framebuffers[buffers - 1];
  if (gl->samples_ > 0) glEnable(GL_MULTISAMPLE);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return gl;
}

OffscreenGl::~OffscreenGl() {
  if (!egl_) return;
  Egl& egl = *egl_;
  if (egl.context != EGL_NO_CONTEXT) {
    if (egl.deleteFramebuffers) {
      const GLuint framebuffers[2] = {readFramebuffer_, drawFramebuffer_};
      egl.deleteFramebuffers(samples_ > 0 ? 2 : 1, framebuffers);
      egl.deleteRenderbuffers(samples_ > 0 ? 2 : 1, colourBuffers_);
    }
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl.display, egl.context);
  }
  if (egl.surface != EGL_NO_SURFACE) eglDestroySurface(egl.display, egl.surface);
  if (egl.display != EGL_NO_DISPLAY) {
    std::lock_guard<std::mutex> lock(displayMutex);
    if (--displayUsers == 0) eglTerminate(egl.display);
  }
  eglReleaseThread();
}

void OffscreenGl::beginFrame(float red, float green, float blue, float alpha) {
  finished_ = false;
  egl_->bindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OffscreenGl::finishFrame() {
  if (samples_ > 0) {
    egl_->bindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    egl_->bindFramebuffer(GL_DRAW_FRAMEBUFFER, readFramebuffer_);
    egl_->blitFramebuffer(0, 0, widthPx_, heightPx_, 0, 0, widthPx_, heightPx_,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glFinish();
  finished_ = true;
}

void OffscreenGl::readFrame(std::uint8_t* rgba) {
  if (!finished_) finishFrame();
  finished_ = false;
  egl_->bindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glReadPixels(0, 0, widthPx_, heightPx_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace video
