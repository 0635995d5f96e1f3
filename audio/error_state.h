#pragma once
// The calling thread's last error code, shared by every engine function.

namespace audio {

// Sets the calling thread's code (kOk after a success). Any thread; never allocates.
void setError(int code);
// The calling thread's code (Engine::errorGetCode).
int lastErrorCode();

// Sets the code and returns false / the given failure value, so failure paths stay one line.
inline bool fail(int code) {
  setError(code);
  return false;
}

}  // namespace audio
