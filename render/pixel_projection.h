#pragma once
// The picture's coordinate frame: pixels with the origin at the top left and y pointing down,
// the same in the live window and in an offscreen render.

namespace render {

// Sets the viewport to viewportWidth x viewportHeight pixels, makes the projection stack current
// with a y-down orthographic projection of frameWidth x frameHeight units onto it, and enables
// blending (with the default factors each line simply replaces what lies under it). Equal
// viewport and frame sizes give one unit per pixel; a taller viewport than frame scales the
// figures up. All sizes > 0. Needs a current GL context; the calling thread owns it.
void applyPixelProjection(int viewportWidth, int viewportHeight, float frameWidth,
                          float frameHeight);

}  // namespace render
